#include "ui/ThemedButton.h"

#include "ui/VisualStyles.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>

namespace vistrel {

// The flat look is defined in terms of the classic system colours; they map onto the
// palette like this:
//   button face      -> QPalette::Button
//   button shadow    -> QPalette::Dark
//   3D dark shadow   -> QPalette::Shadow
//   button highlight -> QPalette::Light
//   3D light         -> QPalette::Midlight
//   button text      -> QPalette::ButtonText
//   grey text        -> QPalette::Text of the Disabled group
//   window text      -> QPalette::WindowText

namespace {

// A one-pixel line from `from` to `to`, the start point included and the end point
// excluded. Lines are horizontal or vertical only.
void drawEdge(QPainter& p, QPoint from, QPoint to, const QColor& color) {
    if (from == to) return;
    QRect r;
    if (from.y() == to.y()) {
        const int x0 = from.x() < to.x() ? from.x() : to.x() + 1;
        const int x1 = from.x() < to.x() ? to.x() - 1 : from.x();
        r = QRect(QPoint(x0, from.y()), QPoint(x1, from.y()));
    } else {
        const int y0 = from.y() < to.y() ? from.y() : to.y() + 1;
        const int y1 = from.y() < to.y() ? to.y() - 1 : from.y();
        r = QRect(QPoint(from.x(), y0), QPoint(from.x(), y1));
    }
    p.fillRect(r, color);
}

void drawPath(QPainter& p, QPoint a, QPoint b, QPoint c, const QColor& color) {
    drawEdge(p, a, b, color);
    drawEdge(p, b, c, color);
}

int lighten(int v) { return std::min(255, v + v / 7); }

}  // namespace

ThemedButton::ThemedButton(QWidget* parent) : ThemedButton(QString(), parent) {}

ThemedButton::ThemedButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setMouseTracking(true);
    hoverTimer_.setInterval(kHoverPollMs);
    connect(&hoverTimer_, &QTimer::timeout, this, &ThemedButton::pollHover);
}

int ThemedButton::captionWidth(const QFontMetrics& fm, const QString& caption) {
    return fm.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 2 * std::max(6, fm.averageCharWidth());
}

QSize ThemedButton::sizeHint() const {
    const QSize platform = QPushButton::sizeHint();
    return {std::max(platform.width(), captionWidth(fontMetrics(), text())), platform.height()};
}

void ThemedButton::paintEvent(QPaintEvent* event) {
    if (visualStylesActive()) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFlat(painter);
}

void ThemedButton::drawInto(QPainter& painter) {
    if (!visualStylesActive()) {
        drawFlat(painter);
        return;
    }
    // Set the painter up as painting on the widget would.
    painter.save();
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::ButtonText));
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    painter.restore();
}

void ThemedButton::drawFlat(QPainter& p) {
    const QPalette& pal = palette();
    const int w = width();
    const int h = height();
    const int pressed = isDown() ? 1 : 0;

    QColor face = pal.color(QPalette::Button);
    if (hovered_) face = QColor(lighten(face.red()), lighten(face.green()), lighten(face.blue()));
    p.save();
    p.setBackgroundMode(Qt::TransparentMode);
    p.setBackground(face);
    p.fillRect(QRect(0, 0, w, h), face);

    if (!isFlat()) {
        const QColor highlight = pal.color(QPalette::Light);
        const QColor darkShadow = pal.color(QPalette::Shadow);
        const QColor light = pal.color(QPalette::Midlight);
        const QColor shadow = pal.color(QPalette::Dark);
        const bool isDefaultButton = isDefault();

        drawPath(p, {0, h - 1}, {0, 0}, {w, 0}, pressed ? darkShadow : highlight);
        if (isDefaultButton) drawPath(p, {1, h - 1}, {1, 1}, {w, 1}, pressed ? shadow : light);
        drawPath(p, {0, h - 1}, {w - 1, h - 1}, {w - 1, -1}, pressed ? highlight : darkShadow);
        if (isDefaultButton) drawPath(p, {1, h - 2}, {w - 2, h - 2}, {w - 2, 1}, pressed ? light : shadow);
    }

    // Every "&" goes; the character that ends up where the first one stood is the mnemonic.
    QString caption = text();
    const int mnemonicPos = caption.indexOf(QLatin1Char('&'));
    caption.remove(QLatin1Char('&'));
    const bool hasMnemonicChar = mnemonicPos >= 0 && mnemonicPos < caption.size();

    QFont captionFont = font();
    p.setFont(captionFont);
    const QFontMetrics fm(captionFont);
    const int tw = fm.horizontalAdvance(caption);
    const int th = fm.height();
    const int mnemonicOffset = hasMnemonicChar ? tw - fm.horizontalAdvance(caption.mid(mnemonicPos)) : 0;

    const int x = (w - tw) / 2 + pressed;
    const int y = (h - th) / 2 + pressed - 1;
    const int baseline = y + fm.ascent();

    QColor textColor;
    if (!isEnabled()) {
        p.setPen(QColor(255, 255, 255));
        p.drawText(x + 1, baseline + 1, caption);
        textColor = pal.color(QPalette::Disabled, QPalette::Text);
    } else {
        textColor = pal.color(QPalette::ButtonText);
    }
    p.setPen(textColor);
    p.drawText(x, baseline, caption);

    if (hasMnemonicChar) {
        // The underlined font's own underline, under the mnemonic character only. Drawing
        // the character a second time could land it a fraction of a pixel off the glyph
        // already there, so only the line is added.
        QFont underlined = captionFont;
        underlined.setUnderline(true);
        const QFontMetrics ufm(underlined);
        const int lineWidth = std::max(1, ufm.lineWidth());
        const int charWidth = fm.horizontalAdvance(caption.mid(mnemonicPos, 1));
        p.fillRect(x + mnemonicOffset, baseline + ufm.underlinePos(), charWidth, lineWidth, textColor);
    }

    if (hasFocus()) {
        const QColor dot = pal.color(QPalette::WindowText);
        for (int dx = 4; dx <= w - 5; dx += 2) {
            p.fillRect(dx, 4, 1, 1, dot);
            p.fillRect(dx, h - 5, 1, 1, dot);
        }
        for (int dy = 4; dy <= h - 5; dy += 2) {
            p.fillRect(4, dy, 1, 1, dot);
            p.fillRect(w - 5, dy, 1, 1, dot);
        }
    }
    p.restore();
}

bool ThemedButton::cursorInside() const {
    // The right and bottom edges count as inside.
    const QPoint local = mapFromGlobal(QCursor::pos());
    return local.x() >= 0 && local.y() >= 0 && local.x() <= width() && local.y() <= height();
}

void ThemedButton::startHoverIfInside() {
    if (!hovered_ && cursorInside()) {
        hoverTimer_.start();
        setHovered(true);
    }
}

bool ThemedButton::event(QEvent* event) {
    // The toolkit drops mouse moves on a disabled widget before they reach the handler;
    // a disabled button still lightens under the mouse.
    if (event->type() == QEvent::MouseMove && !isEnabled()) startHoverIfInside();
    return QPushButton::event(event);
}

void ThemedButton::mouseMoveEvent(QMouseEvent* event) {
    startHoverIfInside();
    QPushButton::mouseMoveEvent(event);
}

void ThemedButton::leaveEvent(QEvent* event) {
    hoverTimer_.stop();
    setHovered(false);
    QPushButton::leaveEvent(event);
}

void ThemedButton::pollHover() {
    if (!cursorInside()) {
        hoverTimer_.stop();
        setHovered(false);
    }
}

void ThemedButton::setHovered(bool hovered) {
    if (hovered_ == hovered) return;
    hovered_ = hovered;
    update();
}

}  // namespace vistrel
