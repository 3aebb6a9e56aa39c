/*
 * Keeps the latest bars under a mutex, so that another thread can replace them while the GUI
 * thread paints; each change queues a repaint.
 */
#include "ui/SizeGraphWidget.h"

#include <QPainter>
#include <QResizeEvent>

namespace vistrel {

// Qt no longer clears the background, so paintEvent must fill the whole widget.
SizeGraphWidget::SizeGraphWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void SizeGraphWidget::showBars(const std::vector<GraphBar>& bars) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bars_ = bars;
    }
    requestRepaint();
}

void SizeGraphWidget::clearBars() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        bars_.clear();
    }
    requestRepaint();
}

void SizeGraphWidget::requestRepaint() {
    // Queued, because update() must run on the widget's own thread.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void SizeGraphWidget::resizeEvent(QResizeEvent* event) {
    width_ = event->size().width();
    height_ = event->size().height();
    QWidget::resizeEvent(event);
}

void SizeGraphWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const GraphBar& bar : bars_) {
        // The ends are exclusive: x0 = 10, x1 = 13 fills columns 10 to 12. Empty or reversed bars
        // are skipped.
        if (bar.x1 > bar.x0 && bar.y1 > bar.y0)
            painter.fillRect(bar.x0, bar.y0, bar.x1 - bar.x0, bar.y1 - bar.y0,
                             bar.keyFrame ? QColor(255, 0, 0) : QColor(0, 0, 255));
    }
}

}  // namespace vistrel
