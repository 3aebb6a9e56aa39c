#include "app/CaptureApp.h"
#include "ui/QtAppHost.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);  // the main window's end ends the program
    vistrel::QtAppHost host;
    return vistrel::CaptureApp::run(host);
}
