// A time-lapse of many hours, one frame a second at 30 fps, on a clock that jumps from tick to
// tick: the engine's resident memory after each hour of the camera's time, which must stay flat
// (apart from the AVI index's 16 bytes a frame), and the frames written.
//
//   vistrel_timelapse_bench [hours, default 24] [folder, default /tmp]

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "app/AppSettings.h"
#include "bench/common/QuietView.h"
#include "camera/FrameStore.h"
#include "capture/CaptureEngine.h"

using namespace vistrel;

namespace {

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Each arming fires at once and moves the clock on by the delay it was armed for; a new
// picture comes with every wake-up, as from a camera sending pictures all along.
class JumpingClock : public TickClock {
public:
    JumpingClock(std::function<void()> onExpiry, std::function<void(int64_t)> onArm)
        : fire_(std::move(onExpiry)), onArm_(std::move(onArm)) {}
    bool arm(uint32_t delayMs) override {
        now_ += delayMs;
        onArm_(now_);
        fire_();
        return true;
    }
    void cancel() override {}
    int64_t nowMs() override { return now_; }

private:
    std::function<void()> fire_;
    std::function<void(int64_t)> onArm_;
    int64_t now_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    bench::QuietView view;
    AppSettings settings;
    settings.output_folder = folder;
    settings.file_format = "vistrel-timelapse-bench";
    settings.codec_fps = 30;
    settings.timelapse = 1;
    settings.timelapse_interval = 1;
    settings.stop_capture = 1;
    settings.stop_capture_interval = hours * 3600 / 30;  // seconds of video: one frame a second
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 0;
    FrameStore store;
    std::atomic<int> hold{0};
    int64_t nextReport = 3600 * 1000;
    const long startKb = residentKilobytes();
    CaptureEngine::Services services;
    services.makeClock = [&](std::function<void()> onExpiry) {
        return std::make_unique<JumpingClock>(std::move(onExpiry), [&](int64_t now) {
            {
                std::lock_guard<std::mutex> lock(store.mutex);
                const uint8_t shade = static_cast<uint8_t>(now / 1000);
                std::memset(store.pixels.get(), shade, FrameStore::kPixelBytes);
                ++store.frameCounter;
            }
            if (now >= nextReport) {
                std::printf("hour %2lld: resident %ld kB (%+ld kB since the start)\n",
                            static_cast<long long>(now / 3600000), residentKilobytes(), residentKilobytes() - startKb);
                std::fflush(stdout);
                nextReport += 3600 * 1000;
            }
        });
    };
    services.beep = [](int, int) {};
    CaptureEngine engine(view, settings, store, hold, std::move(services));
    if (!engine.startRecording()) return 1;
    engine.waitForEnd();
    std::printf("%s\n", view.status(StatusPart::Activity).c_str());
    for (const std::string& file : engine.outputFiles()) std::remove(file.c_str());
    return view.failed ? 1 : 0;
}
