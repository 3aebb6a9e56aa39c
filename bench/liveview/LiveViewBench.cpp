// Cost of turning one camera live-view JPEG into the 320 x 240 viewfinder picture, against a
// bare tjDecompress2 of the same JPEG at the same scaling factor (what any user of
// libjpeg-turbo pays at the least), for the two common live-view sizes; and of the pair a
// recording at the camera's own size takes (that picture plus the JPEG decoded whole) against
// a bare tjDecompress2 at full size.

#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "camera/sdk/gphoto/LiveViewPicture.h"

using namespace vistrel;

namespace {

inline void clobber() { asm volatile("" ::: "memory"); }

template <typename F>
double millisOf(F&& call) {
    auto start = std::chrono::steady_clock::now();
    call();
    clobber();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The fastest call seen and the median, of samples taken one after another with the other
// contender's, so that both meet the same load on a shared machine.
struct Figures {
    double best, median;
};
Figures figuresOf(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples[samples.size() / 2]};
}

// A picture with the detail of a real scene: smooth shapes, edges and sensor-like noise, so
// that the entropy decoding costs what a camera's JPEG costs.
std::vector<uint8_t> sceneJpeg(int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            double wave = std::sin(u * 18) * std::cos(v * 11);
            bool block = (x / 37 + y / 29) % 5 == 0;
            int base[3] = {static_cast<int>(120 + 90 * wave), static_cast<int>(80 + 150 * u),
                           block ? 230 : static_cast<int>(60 + 120 * v)};
            for (int c = 0; c < 3; ++c)
                rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::clamp(base[c] + grain(noise), 0, 255));
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, rgb.data(), width, width * 3, height, TJPF_RGB, &out, &size, TJSAMP_422, 85, 0);
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(handle);
    return jpeg;
}

}  // namespace

int main() {
    struct Size {
        int width, height;
        tjscalingfactor factor;  // what the viewfinder picture decodes at for this size
    };
    const Size sizes[] = {{640, 424, {1, 2}}, {1024, 680, {3, 8}}};
    std::printf("%-10s %8s %20s %20s %14s %10s\n", "live view", "JPEG KB", "picture ms best/med", "bare ms best/med",
                "ratio best/med", "fps/core");
    for (const Size& s : sizes) {
        std::vector<uint8_t> jpeg = sceneJpeg(s.width, s.height);
        LiveViewPicture picture;
        if (!picture.decode(jpeg.data(), jpeg.size())) {
            std::fprintf(stderr, "decode failed\n");
            return 1;
        }
        int w = TJSCALED(s.width, s.factor), h = TJSCALED(s.height, s.factor);
        std::vector<uint8_t> bare(static_cast<size_t>(w) * h * 3);
        tjhandle handle = tjInitDecompress();
        auto bareDecode = [&] {
            tjDecompress2(handle, jpeg.data(), jpeg.size(), bare.data(), w, w * 3, h, TJPF_BGR, TJFLAG_BOTTOMUP);
        };
        auto pictureDecode = [&] { picture.decode(jpeg.data(), jpeg.size()); };
        std::vector<uint8_t> whole(static_cast<size_t>((s.width * 3 + 3) & ~3) * s.height);
        auto bareWhole = [&] {
            tjDecompress2(handle, jpeg.data(), jpeg.size(), whole.data(), s.width, (s.width * 3 + 3) & ~3, s.height,
                          TJPF_BGR, TJFLAG_BOTTOMUP);
        };
        auto pairDecode = [&] { picture.decodePair(jpeg.data(), jpeg.size(), true); };
        std::vector<double> bareTimes, pictureTimes, bareWholeTimes, pairTimes;
        for (int i = 0; i < 400; ++i) {
            bareTimes.push_back(millisOf(bareDecode));
            pictureTimes.push_back(millisOf(pictureDecode));
            bareWholeTimes.push_back(millisOf(bareWhole));
            pairTimes.push_back(millisOf(pairDecode));
        }
        tjDestroy(handle);
        char label[32];
        std::snprintf(label, sizeof label, "%dx%d", s.width, s.height);
        const auto row = [&](const char* name, const std::vector<double>& ours, const std::vector<double>& bare) {
            const Figures o = figuresOf(ours), b = figuresOf(bare);
            std::printf("%-10s %8.1f %9.3f / %8.3f %9.3f / %8.3f %6.3f / %5.3f %10.0f\n", name, jpeg.size() / 1024.0,
                        o.best, o.median, b.best, b.median, o.best / b.best, o.median / b.median, 1000.0 / o.best);
        };
        row(label, pictureTimes, bareTimes);
        std::snprintf(label, sizeof label, "  whole");
        row(label, pairTimes, bareWholeTimes);
    }
    return 0;
}
