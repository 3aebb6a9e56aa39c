/*
 * Paints the viewfinder from one of two sources: the frame store's bitmap, or the pictures of an
 * analysis worker with overlays on top. Requests from other threads are queued to the GUI thread,
 * which alone reads and writes showPicture_ and decides what to paint. Each analysed paint records
 * where the picture lies and the camera's size; the mouse and key handlers use these to turn a
 * click or arrow key into a magnifier position. That position is only emitted, and takes effect
 * here when showAnalysis is called with new choices.
 */
#include "ui/PreviewWidget.h"

#include "camera/FrameStore.h"
#include "ui/UiText.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vistrel {

namespace {

// Camera pixels an arrow key moves the magnifier by.
constexpr int kMagnifierStep = 16;

// The histogram's curves: the brightness filled, the colours as lines over it.
struct HistogramCurve {
    PictureAids::Channel channel;
    QColor colour;
    bool filled;
};
// Order matters: the filled brightness curve comes first so that it does not cover the colour
// lines.
const HistogramCurve kCurves[] = {
    {PictureAids::Luma, QColor(200, 200, 200, 170), true},
    {PictureAids::Red, QColor(255, 70, 70), false},
    {PictureAids::Green, QColor(70, 230, 70), false},
    {PictureAids::Blue, QColor(90, 130, 255), false},
};

}  // namespace

PreviewWidget::PreviewWidget(FrameStore& frames, QWidget* parent) : QWidget(parent), frames_(frames) {
    // Qt no longer clears the background, so each paint must cover the whole widget itself,
    // including the borders around the picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewWidget::requestRepaint() {
    // Only the caller that turns the flag from false to true queues a call; the others rely on the
    // one already waiting.
    if (repaintPending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, generation = blackGeneration_.load()] {
            // Cleared before the repaint is asked for, so a picture arriving from now on can queue
            // the next request.
            repaintPending_ = false;
            if (generation != blackGeneration_.load()) return;
            showPicture_ = true;
            update();
        },
        Qt::QueuedConnection);
}

void PreviewWidget::showBlack() {
    ++blackGeneration_;
    showPicture_ = false;
    update();
}

void PreviewWidget::showAnalysis(ViewfinderAnalysis* analysis, const AidChoices& aids) {
    analysis_ = analysis;
    aids_ = aids;
    sentView_ = {};
    // Arrow keys reach the widget only with focus, which it takes on a click and only while an
    // analysis is shown.
    setFocusPolicy(analysis ? Qt::ClickFocus : Qt::NoFocus);
    if (analysis_) sendView();
    update();
}

void PreviewWidget::sendView() {
    // Widget sizes are in logical pixels: 640 wide at a ratio of 1.5 asks for pictures 960 wide.
    const qreal ratio = devicePixelRatioF();
    sentView_ = {static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio))};
    analysis_->setView(sentView_, aids_);
}

void PreviewWidget::resizeEvent(QResizeEvent*) {
    if (analysis_) sendView();
}

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (showPicture_ && analysis_) return paintAnalysed(painter);
    painter.fillRect(rect(), Qt::black);
    if (showPicture_) paintClassic(painter);
}

void PreviewWidget::paintClassic(QPainter& painter) {
    // The bitmap lies bottom row first: draw it through a vertical flip.
    painter.translate(0, FrameStore::kHeight);
    painter.scale(1, -1);
    // The QImage below borrows the bitmap instead of copying it, so the lock has to last until the
    // drawing is done.
    std::lock_guard<std::mutex> lock(frames_.mutex);
    const QImage picture(frames_.previewBitmap.get(), FrameStore::kWidth, FrameStore::kHeight,
                         FrameStore::kPreviewStride, QImage::Format_BGR888);
    painter.drawImage(0, 0, picture);
}

// The worker's picture is already at device pixels: it is copied, never scaled, centred.
void PreviewWidget::paintAnalysed(QPainter& painter) {
    const qreal ratio = devicePixelRatioF();
    const PictureSize device{static_cast<int>(std::lround(width() * ratio)),
                             static_cast<int>(std::lround(height() * ratio))};
    // A change of scale can alter the device size without a resize event, so the size is compared
    // at each paint.
    if (device != sentView_) sendView();  // moved to a screen of another scale
    bool drawn = false;
    PictureAids::Histogram histogram{};
    double score = 0;
    bool analysed = false;
    analysis_->withPicture([&](const ViewfinderPicture& picture) {
        if (picture.pixels.empty()) return;
        const QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.size.width,
                           picture.size.height, picture.size.width * 4, QImage::Format_RGB32);
        // The halving is done in whole device pixels before dividing by the ratio, so the picture
        // starts on a device pixel: a spare width of 201 gives 100, which is 50 logical at ratio
        // 2.
        const QPointF origin(((device.width - picture.size.width) / 2) / ratio,
                             ((device.height - picture.size.height) / 2) / ratio);
        QImage shown = image;  // shares the pixels; only the ratio differs
        shown.setDevicePixelRatio(ratio);
        pictureRect_ = QRectF(origin, QSizeF(picture.size.width / ratio, picture.size.height / ratio));
        // Black only around the picture: a large view is not written twice.
        const QRect inside(
            QPoint(static_cast<int>(std::ceil(pictureRect_.left())), static_cast<int>(std::ceil(pictureRect_.top()))),
            QPoint(static_cast<int>(std::floor(pictureRect_.right())) - 1,
                   static_cast<int>(std::floor(pictureRect_.bottom())) - 1));
        // The inner rectangle is rounded inwards, and the -1 is there because QRect's second
        // corner is inclusive. A picture from 10.5 to 110.5 leaves 11 to 109 out of the fill, so
        // the partly covered edge pixels get black first.
        for (const QRect& band : QRegion(rect()).subtracted(QRegion(inside))) painter.fillRect(band, Qt::black);
        painter.drawImage(origin, shown);
        cameraSize_ = picture.cameraSize;
        if (picture.magnified) {
            // The box is relative to the picture in device pixels, so it is scaled down and
            // shifted by the origin. The frame is widened by one at the left and top.
            const FitPlacement& box = picture.magnifierBox;
            painter.setPen(QPen(Qt::white, 0));
            painter.drawRect(
                QRectF(origin.x() + box.x / ratio, origin.y() + box.y / ratio, box.width / ratio, box.height / ratio)
                    .adjusted(-1, -1, 0, 0));
        }
        analysed = picture.analysed;
        // Copied out so that the overlays can be painted after withPicture has returned.
        if (analysed) histogram = picture.histogram, score = picture.focusScore;
        drawn = true;
    });
    // With no pixels to show yet the whole area is filled, since no band was painted.
    if (!drawn) return painter.fillRect(rect(), Qt::black);
    if (analysed && aids_.histogram) paintHistogram(painter, histogram);
    if (analysed && aids_.focusScore) paintScore(painter, score);
}

// Small, in the picture's lower right corner, each curve scaled to its own highest count.
void PreviewWidget::paintHistogram(QPainter& painter, const PictureAids::Histogram& histogram) const {
    // A quarter of the picture's width within limits: 800 gives a box of 200 by 100, 160 is raised
    // to 64 by 32, and 2000 is held at 256 by 128.
    const qreal boxWidth = std::clamp(pictureRect_.width() / 4, 64.0, 256.0);
    const qreal boxHeight = boxWidth / 2;
    const QRectF box(pictureRect_.right() - boxWidth - 6, pictureRect_.bottom() - boxHeight - 6, boxWidth, boxHeight);
    painter.fillRect(box, QColor(0, 0, 0, 150));
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const HistogramCurve& curve : kCurves) {
        const auto& counts = histogram[curve.channel];
        // At least 1, so that a channel without counts gives a flat line instead of a division by
        // zero.
        const uint32_t highest = std::max(*std::max_element(counts.begin(), counts.end()), 1u);
        QPainterPath path;
        path.moveTo(box.left(), box.bottom());
        for (int v = 0; v < 256; ++v)
            path.lineTo(box.left() + box.width() * v / 255.0, box.bottom() - box.height() * counts[v] / highest);
        // The curve began at the lower left corner; going to the lower right closes the area along
        // the base line.
        if (curve.filled) {
            path.lineTo(box.right(), box.bottom());
            painter.fillPath(path, curve.colour);
        } else {
            painter.strokePath(path, QPen(curve.colour, 1));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void PreviewWidget::paintScore(QPainter& painter, double score) const {
    // The language text may carry an & that marks a menu shortcut, which drawn text should not
    // show.
    const QString text = uiText("Focus").remove(QLatin1Char('&')) + QStringLiteral(" %1").arg(std::lround(score));
    const QRectF box(pictureRect_.left() + 6, pictureRect_.top() + 6, painter.fontMetrics().horizontalAdvance(text) + 8,
                     painter.fontMetrics().height() + 4);
    painter.fillRect(box, QColor(0, 0, 0, 150));
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
}

void PreviewWidget::mousePressEvent(QMouseEvent* event) {
    // An empty rectangle contains no point, so clicks before the first picture go to the base
    // class and the divisions below never meet a zero size.
    if (!analysis_ || !aids_.magnifier || !pictureRect_.contains(event->position()))
        return QWidget::mousePressEvent(event);
    const QPointF at = event->position() - pictureRect_.topLeft();
    // With the picture at x 100 and 400 wide, a click at 200 gives 0.25.
    emit magnifierPlaced(at.x() / pictureRect_.width(), at.y() / pictureRect_.height());
}

void PreviewWidget::keyPressEvent(QKeyEvent* event) {
    int dx = 0, dy = 0;
    switch (event->key()) {
        case Qt::Key_Left:
            dx = -1;
            break;
        case Qt::Key_Right:
            dx = 1;
            break;
        case Qt::Key_Up:
            dy = -1;
            break;
        case Qt::Key_Down:
            dy = 1;
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    // The camera size is empty until a picture has been painted, and the step below divides by it.
    if (!analysis_ || !aids_.magnifier || cameraSize_.empty()) return QWidget::keyPressEvent(event);
    // The step is in camera pixels, so it does not depend on the widget's size: for a camera width
    // of 1920 it is 16 / 1920, about 0.0083. At an edge the position stays at 0 or 1.
    const double x = std::clamp(aids_.magnifierX + dx * double(kMagnifierStep) / cameraSize_.width, 0.0, 1.0);
    const double y = std::clamp(aids_.magnifierY + dy * double(kMagnifierStep) / cameraSize_.height, 0.0, 1.0);
    emit magnifierPlaced(x, y);
}

}  // namespace vistrel
