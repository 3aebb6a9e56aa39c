#include "ui/LinkLabel.h"

#include <QCursor>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

namespace vistrel {

LinkLabel::LinkLabel(QWidget* parent) : LinkLabel(QString(), parent) {}

LinkLabel::LinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), opener_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setCursor(Qt::PointingHandCursor);
    trackTimer_.setInterval(kTrackPollMs);
    connect(&trackTimer_, &QTimer::timeout, this, &LinkLabel::pollCursor);
}

void LinkLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    p.setFont(linkFont);
    // Text cells are filled with the dialog face, as the rest of the box.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(palette().color(QPalette::Button));
    p.setPen(pressed_ && cursorInside() ? pressedColor() : normalColor());
    const QFontMetrics fm(linkFont);
    p.drawText(0, fm.ascent(), text());
}

bool LinkLabel::contains(const QPoint& local) const {
    // The right and bottom edges count as inside.
    return local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height();
}

bool LinkLabel::cursorInside() const { return contains(mapFromGlobal(QCursor::pos())); }

void LinkLabel::beginTracking() {
    if (tracking_ || !cursorInside()) return;
    trackTimer_.start();
    tracking_ = true;
    pressed_ = true;
    update();
}

void LinkLabel::endTracking() {
    trackTimer_.stop();
    tracking_ = false;
    pressed_ = false;
    update();
}

void LinkLabel::pollCursor() {
    if (!cursorInside()) endTracking();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) beginTracking();
    QLabel::mousePressEvent(event);
}

void LinkLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) beginTracking();
    QLabel::mouseDoubleClickEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (tracking_) endTracking();
        // The press grabbed the mouse, so the release arrives here wherever it happens;
        // only a release over the label opens the link.
        if (contains(event->position().toPoint()) && opener_ && !url_.isEmpty()) opener_(QUrl(url_));
    }
    QLabel::mouseReleaseEvent(event);
}

}  // namespace vistrel
