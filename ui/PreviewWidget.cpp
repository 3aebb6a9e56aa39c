#include "ui/PreviewWidget.h"

#include "camera/FrameStore.h"

#include <QImage>
#include <QPainter>

#include <mutex>

namespace vistrel {

PreviewWidget::PreviewWidget(FrameStore& frames, QWidget* parent) : QWidget(parent), frames_(frames) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewWidget::requestRepaint() {
    if (repaintPending_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this, generation = blackGeneration_.load()] {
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

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!showPicture_) return;
    // The bitmap lies bottom row first: draw it through a vertical flip.
    painter.translate(0, FrameStore::kHeight);
    painter.scale(1, -1);
    std::lock_guard<std::mutex> lock(frames_.mutex);
    const QImage picture(frames_.previewBitmap.get(), FrameStore::kWidth, FrameStore::kHeight,
                         FrameStore::kPreviewStride, QImage::Format_BGR888);
    painter.drawImage(0, 0, picture);
}

}  // namespace vistrel
