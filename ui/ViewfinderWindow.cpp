#include "ui/ViewfinderWindow.h"

#include "ui/PreviewWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace vistrel {

namespace {

// A new window's size: the simulated camera's own picture at one screen pixel to one camera pixel.
constexpr QSize kFirstSize{1024, 680};

}  // namespace

// A child of the main window that is a window of its own: the main window runs modally, and
// only its own windows take input meanwhile.
ViewfinderWindow::ViewfinderWindow(FrameStore& frames, QWidget* owner)
    : QWidget(owner, Qt::Window), preview_(new PreviewWidget(frames, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview_);
    setMinimumSize(160, 120);
    resize(kFirstSize);
    setFocusProxy(preview_);
}

void ViewfinderWindow::enterFullScreen(QWidget* near) {
    if (!isFullScreen()) normalGeometry_ = isVisible() ? geometry() : QRect();
    QScreen* screen = near ? near->screen() : nullptr;
    if (screen && windowHandle()) windowHandle()->setScreen(screen);
    // The screen's whole area asked for as well: a desktop without a window manager has no
    // one to grant the full-screen state.
    if (screen) setGeometry(screen->geometry());
    showFullScreen();
    raise();
    activateWindow();
}

void ViewfinderWindow::leaveFullScreen() {
    if (!isFullScreen()) return;
    showNormal();
    if (normalGeometry_.isValid()) setGeometry(normalGeometry_);
}

void ViewfinderWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closed();
}

void ViewfinderWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isFullScreen()) {
        leaveFullScreen();
        emit fullScreenLeft();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vistrel
