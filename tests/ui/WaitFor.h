#pragma once

#include <QApplication>
#include <QElapsedTimer>

#include <functional>

// Runs the event loop until `condition` holds or `ms` milliseconds have passed; whether it holds.
inline bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}
