#pragma once

#include <QWidget>

#include <atomic>

namespace vistrel {

struct FrameStore;

// The preview area: paints the frame store's preview bitmap (bottom row first) or, after the
// viewfinder stopped, plain black.
class PreviewWidget : public QWidget {
    Q_OBJECT
public:
    PreviewWidget(FrameStore& frames, QWidget* parent = nullptr);

    // Any thread: asks for one repaint from the latest picture; requests pile up into one.
    void requestRepaint();
    // GUI thread: back to black until the next picture; requests made before it are dropped.
    void showBlack();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FrameStore& frames_;
    bool showPicture_ = false;
    std::atomic<bool> repaintPending_{false};
    // Raised by every showBlack(): a request carries the value of its time and counts only
    // while that value is current, so a request queued before a stop cannot bring back the
    // last picture after it.
    std::atomic<unsigned> blackGeneration_{0};
};

}  // namespace vistrel
