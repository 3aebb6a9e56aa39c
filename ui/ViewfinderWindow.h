#pragma once

#include <QWidget>

namespace vistrel {

struct FrameStore;
class PreviewWidget;

// The large viewfinder: a window of its own beside the classic main window, as large as the
// user makes it or full screen, holding nothing but the picture. Its owner keeps it (hidden
// when closed) for as long as the pictures may be painted into it.
class ViewfinderWindow : public QWidget {
    Q_OBJECT
public:
    ViewfinderWindow(FrameStore& frames, QWidget* owner);

    PreviewWidget* preview() const { return preview_; }
    // Full screen on the screen `near` is on (GUI thread).
    void enterFullScreen(QWidget* near);
    void leaveFullScreen();

signals:
    // The user closed the window (its close box), or left full screen with Escape.
    void closed();
    void fullScreenLeft();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    PreviewWidget* preview_;
    QRect normalGeometry_;  // where the window was before full screen; invalid: not shown
};

}  // namespace vistrel
