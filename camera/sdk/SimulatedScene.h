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

    // Tests: off draws every pixel from the scene itself instead of keeping the still
    // background between pictures (on by default). The pictures are the same either way.
    void setBackgroundCache(bool on) { backgroundCache_ = on; }

    struct Disc;
    struct Hand;
    struct Movers;

private:
    // The colour of the scene at world point (wx, wy); `cloudY` is the cloud's height in that column.
    void shade(const Movers& movers, double cloudY, double wx, double wy, uint8_t rgb[3]) const;
    void blur(int radius);
    void drawBackground(const Movers& movers, double magnification);
    void drawClock(const char* text, uint8_t* bottomUpBgr);

    std::vector<uint8_t> rgb_;  // top-down working picture
    // The blur's working space: running sums of a row's values, one padded row, the picture
    // before the vertical pass, and sum -> sum / span.
    std::vector<int> sum_;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> blurCopy_;
    std::vector<uint8_t> quotient_;
    int quotientSpan_ = 0;
    bool backgroundCache_ = true;
    std::vector<uint8_t> background_;  // the still scene at backgroundMagnification_
    double backgroundMagnification_ = 0;
    double columnX_[kWidth];  // world x of each column in the current picture
    double cloudY_[kWidth];
};

}  // namespace vistrel
