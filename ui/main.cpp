#include "app/CaptureApp.h"
#include "camera/sdk/gphoto/GphotoDriver.h"
#include "cli/CommandLine.h"
#include "ui/QtAppHost.h"

#include <QApplication>

#include <optional>

int main(int argc, char** argv)
{
    // Real cameras are listed before the simulated one; the list is read only when asked.
    vistrel::registerCameraDriver(vistrel::makeGphotoCameraDriver());

    // With arguments the program is a command-line tool and opens no display.
    if (std::optional<int> exitCode = vistrel::cli::runCommandLine(argc, argv)) return *exitCode;

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the main window's end ends the program
    vistrel::QtAppHost host;
    return vistrel::CaptureApp::run(host);
}
