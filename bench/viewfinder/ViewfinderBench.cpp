// Cost of taking one viewfinder picture into the frame store (copy into the preview bitmap
// and conversion into 32-bit pixels) against a plain memcpy of the same 230,400 bytes, and of
// the viewfinder's focus and exposure aids on a picture at the camera's own size.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "app/AppSettings.h"
#include "bench/common/QuietView.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "camera/PictureAids.h"
#include "camera/PictureScaler.h"
#include "camera/sdk/BitmapHeader.h"
#include "camera/sdk/SimulatedCamera.h"
#include "camera/sdk/SimulatedScene.h"

using namespace vistrel;

namespace {

inline void clobber() { asm volatile("" ::: "memory"); }

// The calling thread's CPU time in nanoseconds: time spent waiting for a core on a machine
// that others share does not count.
double threadNanos() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e9 + t.tv_nsec;
}

// Best CPU time per round of `perRound` calls, over `rounds` rounds: the least disturbed
// figure on a machine that others share.
template <typename F>
double bestNanosPerCall(F&& call, int rounds, int perRound) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const double start = threadNanos();
        for (int i = 0; i < perRound; ++i) {
            call();
            clobber();
        }
        best = std::min(best, (threadNanos() - start) / perRound);
    }
    return best;
}

// A picture at the camera's own 1024 x 680: its whole road into the frame store (preview scaled
// down, recording buffer converted at full size) and the preview's scale-down alone.
void ownSize(CameraConnection& connection, AppSettings& settings) {
    constexpr int kWidth = 1024, kHeight = 680, kBytes = kWidth * 3 * kHeight;
    std::vector<uint8_t> picture(54 + kBytes);
    writeBitmapHeaders(picture.data(), kWidth, kHeight, 24, kBytes);
    std::mt19937 random(11);
    for (size_t i = 54; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(random());
    settings.picture_size = kPictureSizeCamera;
    settings.codec_type = 0;
    const double whole = bestNanosPerCall(
        [&] {
            CameraConnection::onViewfinderFrame(picture.data(), static_cast<uint32_t>(picture.size()),
                                                kCdViewfinderFormatBmpOwnSize, connection.context());
        },
        5, 40);
    std::vector<uint8_t> preview(FrameStore::kPreviewBytes);
    PictureScaler scaler;
    const double scale = bestNanosPerCall(
        [&] {
            scaler.toBgr(picture.data() + 54, {kWidth, kHeight}, kWidth * 3, preview.data(), PictureSize::classic(),
                         FrameStore::kPreviewStride);
        },
        5, 40);
    std::printf("1024 x 680\n  onViewfinderFrame, own size:      %8.1f us per picture\n", whole / 1000);
    std::printf("  preview scale-down alone:         %8.1f us per picture  (target: at most 1000 us)\n", scale / 1000);
}

// Peaking, zebras, the histograms and the focus score together on the simulated camera's
// scene at 1024 x 680, sharp and out of focus (a blurred picture has fewer edges to mark).
void pictureAids() {
    constexpr PictureSize kSize{1024, 680};
    SimulatedScene scene(kSize.width, kSize.height);
    std::vector<uint8_t> picture(static_cast<size_t>(scene.outputStride()) * kSize.height);
    PictureAids aids;
    std::printf("aids at 1024 x 680 (peaking, zebras, histograms, focus score)\n");
    for (double defocus : {0.0, 3.0}) {
        SimulatedScene::Optics optics;
        optics.defocus = defocus;
        scene.render(1.0, optics, "12:00:00.0", picture.data());
        const BgrPicture view = BgrPicture::bottomUp(picture.data(), kSize);
        const double nanos = bestNanosPerCall([&] { aids.analyse(view, {}); }, 7, 20);
        std::printf("  %-9s %8.1f us per picture  (target: at most 6000 us)  score %.0f\n",
                    defocus == 0 ? "focused:" : "blurred:", nanos / 1000, aids.focusScore());
    }
}

}  // namespace

int main() {
    bench::QuietView view;
    AppSettings settings;
    FrameStore frames;
    CameraConnection connection(view, settings, frames);

    std::vector<uint8_t> picture(kSimulatedPictureBytes);
    writeBitmapHeaders(picture.data(), 320, 240, 24, FrameStore::kPreviewBytes);
    std::mt19937 random(7);
    for (size_t i = 54; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(random());
    std::vector<uint8_t> target(FrameStore::kPreviewBytes);

    // Hot: the same picture again and again, everything in the cache. Cold: 64 different
    // pictures in turn (15 MB), as fresh pictures from the camera's thread arrive.
    const int rounds = 15, perRound = 400, coldPictures = 64;
    std::vector<std::vector<uint8_t>> cold(coldPictures, picture);
    double worst = 0;
    for (bool hot : {true, false}) {
        int next = 0;
        auto source = [&]() -> std::vector<uint8_t>& { return hot ? picture : cold[next++ % coldPictures]; };
        double copy = bestNanosPerCall([&] { std::memcpy(target.data(), source().data() + 54, target.size()); }, rounds,
                                       perRound);
        std::printf("%s cache\n  memcpy of 230,400 bytes:          %8.1f us per picture\n", hot ? "hot" : "cold",
                    copy / 1000);
        for (int codecType : {0, 1}) {
            settings.codec_type = codecType;
            double frame = bestNanosPerCall(
                [&] {
                    std::vector<uint8_t>& p = source();
                    CameraConnection::onViewfinderFrame(p.data(), static_cast<uint32_t>(p.size()), 1,
                                                        connection.context());
                },
                rounds, perRound);
            worst = std::max(worst, frame / copy);
            std::printf("  onViewfinderFrame, codec_type %d:  %8.1f us per picture  (%.2fx memcpy)\n", codecType,
                        frame / 1000, frame / copy);
        }
    }
    std::printf("worst ratio: %.2f (target: within 2x)\n", worst);
    ownSize(connection, settings);
    pictureAids();
    return 0;
}
