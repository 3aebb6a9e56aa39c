#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace vistrel {

// The simulated camera's view: a lively outdoor scene with moving objects, fine texture and
// a running clock, rendered through the camera's optics (zoom, exposure, focus), so that
// recordings of it look and compress like video.
class SimulatedScene {
public:
    // The scene's world is laid out on a 320 x 240 picture; other sizes show it scaled (and,
    // at another shape, a little more of it at the sides or above and below).
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kStride = kWidth * 3;

    struct Optics {
        double magnification = 1.0;  // 1: widest; the scene is magnified about its centre
        double exposure = 1.0;       // brightness gain; 1 is a correct exposure
        double defocus = 0.0;        // blur radius in pixels, 0 is sharp
        double redGain = 1.0;        // the white balance's tint on top of the exposure
        double blueGain = 1.0;
    };

    // Pictures of `width` x `height` (1 to 8192 each; 320 x 240 unless given).
    SimulatedScene(int width = kWidth, int height = kHeight);

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes per output row: three a pixel, padded to four bytes as in a bitmap file.
    int outputStride() const { return outputStride_; }

    // Renders the scene at `seconds` since the viewfinder started into 24-bit blue-green-red
    // rows, bottom row first, outputStride() bytes per row (the layout of a bitmap file's pixels).
    // `clockText` is drawn as the on-screen clock (digits, ':' and '.').
    void render(double seconds, const Optics& optics, const char* clockText, uint8_t* bottomUpBgr);

    // A test's reading of the time: `seconds` in tenths, as kTimeCodeBits blocks across the top
    // of a picture rendered by render(), the highest bit first, white for 1 and black for 0.
    static constexpr int kTimeCodeBits = 16;
    void drawTimeCode(double seconds, uint8_t* bottomUpBgr);

    // The clock's text for local time `now`, "HH:MM:SS.t": every part from the one reading, so
    // that the clock never steps back.
    static void clockText(std::chrono::system_clock::time_point now, char (&text)[16]);

    // Tests: a scene that stands still at its start, but for the ball, which is where
    // `ballSeconds` of its usual motion take it (the clock and the light are the caller's).
    void setStill(bool still, double ballSeconds) {
        still_ = still;
        ballSeconds_ = ballSeconds;
    }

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

    int width_;
    int height_;
    int stride_;  // bytes per row of the working pictures
    int outputStride_;
    double scale_;              // picture pixels per unit of the world
    int digitScale_;            // the on-screen clock's pixels per unit of its font
    std::vector<uint8_t> rgb_;  // top-down working picture
    // The blur's working space: running sums of a row's values, one padded row, the picture
    // before the vertical pass, and sum -> sum / span.
    std::vector<int> sum_;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> blurCopy_;
    std::vector<uint8_t> quotient_;
    int quotientSpan_ = 0;
    bool backgroundCache_ = true;
    bool still_ = false;
    double ballSeconds_ = 0;
    std::vector<uint8_t> background_;  // the still scene at backgroundMagnification_
    double backgroundMagnification_ = 0;
    std::vector<double> columnX_;  // world x of each column in the current picture
    std::vector<double> cloudY_;
    std::vector<uint8_t> pathRow_;  // one row of the path's stripes in the current picture
};

}  // namespace vistrel
