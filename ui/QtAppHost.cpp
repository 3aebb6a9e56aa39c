/*
 * Connects the application's start and end to Qt: it reports the colour depth, shows messages
 * outside the main window, and creates, runs and destroys that window. The window outlives
 * runMainWindow and goes only with destroyMainWindow or this object.
 */
#include "ui/QtAppHost.h"

#include "ui/MainDialog.h"
#include "ui/PlainXMessage.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace vistrel {

QtAppHost::QtAppHost(bool minimized) : minimized_(minimized) {}

QtAppHost::~QtAppHost() = default;

// Gives 0 when there is no screen.
int QtAppHost::colourDepth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 0;
}

// The plain box is tried last in the condition because the call itself shows it; if it returns
// false, the Qt box is used after all.
void QtAppHost::showMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
    // Qt paints nothing on an X display of fewer than 16 bits per pixel.
    if (CaptureApp::bitsPerPixel(colourDepth()) < CaptureApp::kMinimumColourDepth &&
        QGuiApplication::platformName() == QLatin1String("xcb") && showPlainXMessage(text, caption, icon))
        return;
    QMessageBox box(icon == MessageIcon::Error         ? QMessageBox::Critical
                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

int QtAppHost::runMainWindow(AppSettings& settings, ProfileStore& profile) {
    window_ = std::make_unique<MainDialog>(settings, profile);
    return window_->run(minimized_);
}

void QtAppHost::destroyMainWindow() { window_.reset(); }

}  // namespace vistrel
