#include "ui/QtAppHost.h"

#include "ui/MainDialog.h"
#include "ui/PlainXMessage.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

namespace vistrel {

int QtAppHost::colourDepth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int depth = screen ? screen->depth() : 0;
    // A 24-bit X11 visual stores its pixels in 32 bits.
    return depth == 24 ? 32 : depth;
}

void QtAppHost::showMessage(const std::string& text, const std::string& caption, MessageIcon icon)
{
    // Qt paints nothing on an X display of fewer than 16 bits per pixel.
    if (colourDepth() < CaptureApp::kMinimumColourDepth && QGuiApplication::platformName() == QLatin1String("xcb") &&
        showPlainXMessage(text, caption))
        return;
    QMessageBox box(icon == MessageIcon::Error ? QMessageBox::Critical
                    : icon == MessageIcon::Information ? QMessageBox::Information
                                                       : QMessageBox::NoIcon,
                    QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    box.exec();
}

int QtAppHost::runMainWindow(AppSettings& settings, ProfileStore& profile)
{
    MainDialog window(settings, profile);
    return window.run();
}

}  // namespace vistrel
