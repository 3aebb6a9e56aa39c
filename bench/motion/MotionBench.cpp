// What the motion trigger costs at the camera's own size (1024 x 680): the CPU time of the
// motion detector on one picture, and of keeping one picture in the pre-roll (a JPEG). The
// pictures are the simulated camera's scene with its ball moving, so that no two are alike.
//
//   vistrel_motion_bench [pictures, default 300]

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/ThreadCpu.h"
#include "camera/sdk/SimulatedScene.h"
#include "capture/MotionDetector.h"
#include "capture/PreRollBuffer.h"

using namespace vistrel;

using bench::threadCpuSeconds;

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    constexpr int kWidth = 1024;
    constexpr int kHeight = 680;
    constexpr int kFps = 30;
    // The pictures are made first, so that only the detector and the pre-roll are timed.
    SimulatedScene scene(kWidth, kHeight);
    std::vector<uint8_t> bgr(size_t(scene.outputStride()) * kHeight);
    std::vector<std::vector<uint8_t>> pictures(30, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4));
    for (size_t p = 0; p < pictures.size(); ++p) {
        scene.render(double(p) / kFps, SimulatedScene::Optics{}, "12:34:56.7", bgr.data());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    pictures[p][(size_t(y) * kWidth + x) * 4 + c] =
                        bgr[size_t(kHeight - 1 - y) * scene.outputStride() + x * 3 + c];
    }

    MotionDetector detector(50, kFps);
    int moving = 0;
    double cpu0 = threadCpuSeconds();
    for (int i = 0; i < count; ++i) moving += detector.feed(pictures[i % pictures.size()].data(), {kWidth, kHeight});
    const double detect = (threadCpuSeconds() - cpu0) / count;
    std::printf("motion detector at %d x %d: %.3f ms a picture (budget 0.5 ms), %d of %d moving\n", kWidth, kHeight,
                detect * 1000.0, moving, count);

    PreRollBuffer preRoll;
    preRoll.reset(2 * kFps, {kWidth, kHeight});
    cpu0 = threadCpuSeconds();
    for (int i = 0; i < count; ++i) preRoll.add(pictures[i % pictures.size()].data());
    const double keep = (threadCpuSeconds() - cpu0) / count;
    std::printf("pre-roll at %d x %d: %.3f ms a picture, %.1f MB for 2 s at %d fps (raw: %.1f MB)\n", kWidth, kHeight,
                keep * 1000.0, double(preRoll.bytes()) / 1e6, kFps, 2.0 * kFps * kWidth * kHeight * 4 / 1e6);
    return 0;
}
