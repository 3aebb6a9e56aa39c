#pragma once

#include <cstdint>
#include <vector>

namespace vistrel {

// The simulated camera's view: a lively outdoor scene with moving objects, fine texture and
// a running clock, rendered through the camera's optics (zoom, exposure, focus), so that
// recordings of it look and compress like video.
class SimulatedScene {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kStride = kWidth * 3;

    struct Optics {
        double magnification = 1.0;  // 1: widest; the scene is magnified about its centre
        double exposure = 1.0;       // brightness gain; 1 is a correct exposure
        double defocus = 0.0;        // blur radius in pixels, 0 is sharp
    };

    SimulatedScene();

    // Renders the scene at `seconds` since the viewfinder started into 24-bit blue-green-red
    // rows, bottom row first, `kStride` bytes per row (the layout of a bitmap file's pixels).
    // `clockText` is drawn as the on-screen clock (digits, ':' and '.').
    void render(double seconds, const Optics& optics, const char* clockText, uint8_t* bottomUpBgr);

private:
    void shade(double seconds, double wx, double wy, uint8_t rgb[3]) const;
    void blur(int radius);
    void drawClock(const char* text);

    std::vector<uint8_t> rgb_;   // top-down working picture
    std::vector<uint16_t> sum_;  // one row or column of running sums for the blur
    std::vector<uint8_t> line_;
};

}  // namespace vistrel
