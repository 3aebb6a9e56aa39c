// The large viewfinder at full screen (1920 x 1080) with every aid on: the GUI thread's paint
// from a picture the worker already made (target: within 3 ms), and the worker's whole work on
// one camera picture (aids, marks, scaling to the screen). Runs on Qt's offscreen platform;
// the paint goes into an image of the screen's size.

#include <time.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "camera/FrameStore.h"
#include "camera/PictureScaler.h"
#include "camera/ViewfinderAnalysis.h"
#include "camera/sdk/SimulatedScene.h"
#include "ui/PreviewWidget.h"

using namespace vistrel;

namespace {

double cpuNanos(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}
double threadNanos() { return cpuNanos(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr PictureSize kCamera{1024, 680};
    FrameStore frames;
    SimulatedScene scene(kCamera.width, kCamera.height);
    {
        std::lock_guard lock(frames.mutex);
        frames.viewfinderPicture.resize(static_cast<size_t>(bitmapRowBytes(kCamera.width)) * kCamera.height);
        scene.render(1.0, {}, "12:00:00.0", frames.viewfinderPicture.data());
        frames.viewfinderPictureSize = kCamera;
        frames.frameCounter = 1;
    }
    std::atomic<int> made{0};
    ViewfinderAnalysis analysis(frames, [&] {
        ++made;
        made.notify_all();
    });
    PreviewWidget widget(frames);
    widget.resize(1920, 1080);
    AidChoices aids;
    aids.magnifier = aids.peaking = aids.zebras = aids.histogram = aids.focusScore = aids.grid = true;
    widget.showAnalysis(&analysis, aids);
    made.wait(0);
    widget.requestRepaint();
    QApplication::processEvents();

    QImage screen(1920, 1080, QImage::Format_RGB32);
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const double start = threadNanos();
        for (int i = 0; i < 20; ++i) widget.render(&screen);
        best = std::min(best, (threadNanos() - start) / 20);
    }
    std::printf("full-screen 1920 x 1080 paint, every aid on: %8.1f us per picture  (target: at most 3000 us)\n",
                best / 1000);

    // The worker: the process's CPU time while this thread only waits for its pictures.
    double worker = 1e300;
    for (int round = 0; round < 5; ++round) {
        const double start = cpuNanos(CLOCK_PROCESS_CPUTIME_ID);
        for (int i = 0; i < 10; ++i) {
            const int before = made.load();
            analysis.wake();
            made.wait(before);
        }
        worker = std::min(worker, (cpuNanos(CLOCK_PROCESS_CPUTIME_ID) - start) / 10);
    }
    std::printf("worker thread, one picture at full screen:   %8.1f us per picture (the waiting thread included)\n",
                worker / 1000);
    return 0;
}
