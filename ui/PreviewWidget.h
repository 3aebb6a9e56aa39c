#pragma once

#include <QWidget>

#include <atomic>

#include "camera/ViewfinderAnalysis.h"

namespace vistrel {

struct FrameStore;

// The viewfinder's picture area. Classic: paints the frame store's preview bitmap (bottom row
// first) or, after the viewfinder stopped, plain black. Given an analysis to show, it paints
// that worker's pictures at the screen's device pixels instead, kept in proportion, with the
// magnifier's frame, the histogram and the focus score over them.
class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    PreviewWidget(FrameStore& frames, QWidget* parent = nullptr);

    // Any thread: asks for one repaint from the latest picture; requests pile up into one.
    void requestRepaint();
    // GUI thread: back to black until the next picture; requests made before it are dropped.
    void showBlack();
    // GUI thread: paints the pictures of `analysis` with `aids` from now on; nullptr: the
    // classic preview bitmap again. The analysis outlives the widget or is taken away first.
    void showAnalysis(ViewfinderAnalysis* analysis, const AidChoices& aids);
    bool showsAnalysis() const { return analysis_ != nullptr; }
    // Where the picture lies in the widget, in its own coordinates (empty before the first).
    QRectF pictureRect() const { return pictureRect_; }

signals:
    // The user put the magnifier elsewhere (a click, an arrow key): its centre as fractions
    // of the picture's width and height.
    void magnifierPlaced(double x, double y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintClassic(QPainter& painter);
    void paintAnalysed(QPainter& painter);
    void paintHistogram(QPainter& painter, const PictureAids::Histogram& histogram) const;
    void paintScore(QPainter& painter, double score) const;
    // Tells the analysis the size to make its pictures at: this widget's device pixels.
    void sendView();

    FrameStore& frames_;
    bool showPicture_ = false;
    std::atomic<bool> repaintPending_{false};
    // Raised by every showBlack(): a request carries the value of its time and counts only
    // while that value is current, so a request queued before a stop cannot bring back the
    // last picture after it.
    std::atomic<unsigned> blackGeneration_{0};

    ViewfinderAnalysis* analysis_ = nullptr;
    AidChoices aids_;
    QRectF pictureRect_;
    PictureSize cameraSize_;
    PictureSize sentView_;
};

}  // namespace vistrel
