#include "app/CaptureApp.h"
#include "camera/sdk/gphoto/GphotoDriver.h"
#include "cli/CheckLanguageCommand.h"
#include "cli/CommandLine.h"
#include "ui/LanguageFitCheck.h"
#include "ui/QtAppHost.h"

#include <QApplication>

#include <csignal>
#include <memory>
#include <optional>

namespace {

// Qt's remarks on a platform that shows nothing (no runtime folder, no size hints) would bury
// the verb's report; what goes wrong there reaches the user as the verb's own findings.
QtMessageHandler qtHandler = nullptr;

void onlyCriticalMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && qtHandler != nullptr) qtHandler(type, context, message);
}

// For the command-line verbs that lay windows out to measure them: they show none, so they
// need no display, whatever platform the environment names.
std::unique_ptr<QCoreApplication> offscreenApplication(int& argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(onlyCriticalMessages);
    // The compressor chooser tries every encoder; SVT-AV1 prints its banner past FFmpeg's quiet
    // log level unless its own variable says otherwise.
    if (qEnvironmentVariableIsEmpty("SVT_LOG")) qputenv("SVT_LOG", "1");
    return std::make_unique<QApplication>(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    // A network camera's socket that the camera closed must not end the program: its writes
    // fail with EPIPE instead, and every writer reports that (standard output too).
    std::signal(SIGPIPE, SIG_IGN);

    // Real cameras are listed before the simulated one; the list is read only when asked.
    vistrel::registerCameraDriver(vistrel::makeGphotoCameraDriver());

    // With arguments the program is a command-line tool and opens no display.
    vistrel::cli::addLanguageCheck(vistrel::LanguageFitCheck::check);
    if (std::optional<int> exitCode = vistrel::cli::runCommandLine(argc, argv, offscreenApplication)) return *exitCode;

    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the main window's end ends the program
    vistrel::QtAppHost host(vistrel::cli::opensWindowMinimized(argc, argv));
    return vistrel::CaptureApp::run(host);
}
