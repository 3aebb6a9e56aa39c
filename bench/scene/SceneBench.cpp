// What the simulated camera's drawing costs: the CPU time of one scene picture, sharp and
// out of focus, and the share of one core that drawing 15 pictures a second takes.
//
//   vistrel_scene_bench [pictures per case, default 450]

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/ThreadCpu.h"
#include "camera/sdk/SimulatedScene.h"

using namespace vistrel;

using bench::threadCpuSeconds;

int main(int argc, char** argv) {
    const int pictures = argc > 1 ? std::atoi(argv[1]) : 450;
    constexpr double kPicturesPerSecond = 15.0;
    struct Case {
        const char* name;
        SimulatedScene::Optics optics;
    };
    // A fresh camera is out of focus and over-exposed until its first AE/AF; zoomed in after a zoom step.
    const Case cases[] = {
        {"sharp, correct exposure", {1.0, 1.0, 0.0}},
        {"fresh camera (defocus 2, exposure 1.35)", {1.0, 1.35, 2.0}},
        {"zoomed x3, defocus 4", {3.0, 1.1, 4.0}},
    };
    SimulatedScene scene;
    std::vector<uint8_t> picture(SimulatedScene::kStride * SimulatedScene::kHeight);
    unsigned checksum = 0;
    for (const Case& c : cases) {
        const double cpu0 = threadCpuSeconds();
        for (int i = 0; i < pictures; ++i) {
            scene.render(i / kPicturesPerSecond, c.optics, "12:34:56.7", picture.data());
            checksum += picture[i % picture.size()];
        }
        const double perPicture = (threadCpuSeconds() - cpu0) / pictures;
        std::printf("%-42s %.3f ms a picture, %.2f%% of one core at 15 pictures/s\n", c.name, perPicture * 1000.0,
                    100.0 * perPicture * kPicturesPerSecond);
    }
    std::printf("(checksum %u)\n", checksum);
    return 0;
}
