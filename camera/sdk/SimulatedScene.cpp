#include "camera/sdk/SimulatedScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vistrel {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHorizon = 150.0;

// Fixed pseudo-random value 0..255 of an integer grid cell: the static texture.
inline uint32_t cellNoise(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) & 0xFF;
}

inline uint8_t clamp255(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The cloud's reach above and below its middle, and where the path's stripes run: the parts of
// the still scene that change from picture to picture.
constexpr double kCloudReach = 8;
inline bool underCloud(double wy, double cloudY) { return std::fabs(wy - cloudY) < kCloudReach; }
inline bool onPath(double wy) { return wy > 215 && wy < 228; }
// A cloud height that touches no row: the background is drawn without clouds.
constexpr double kNoCloud = -1e9;

inline void set(uint8_t rgb[3], int r, int g, int b) {
    rgb[0] = static_cast<uint8_t>(r);
    rgb[1] = static_cast<uint8_t>(g);
    rgb[2] = static_cast<uint8_t>(b);
}

}  // namespace

struct SimulatedScene::Disc {
    double x, y, r;
    int cr, cg, cb;
};

// The direction of a hand or blade at its angle (0 points up, clockwise), worked out once a
// picture instead of once a pixel.
struct SimulatedScene::Hand {
    double ux, uy;
    static Hand at(double angle) { return {std::sin(angle), -std::cos(angle)}; }
};

// Where the moving things are at one moment.
struct SimulatedScene::Movers {
    Disc ball;    // bounces along the ground
    Disc moon;    // drifts on a Lissajous path in the sky
    double carX;  // left edge of the car driving along the horizon
    Hand blades[3];
    Hand second;
    Hand sweep;
    double stripeShift;
};

namespace {

using Movers = SimulatedScene::Movers;
using Hand = SimulatedScene::Hand;
using Disc = SimulatedScene::Disc;

Movers movers(double t) {
    Movers m;
    double bx = std::fmod(t * 55.0, 2 * 260.0);
    bx = bx < 260.0 ? bx : 2 * 260.0 - bx;
    double phase = std::fmod(t * 1.6, 1.0);
    m.ball = {30.0 + bx, 200.0 - 70.0 * 4 * phase * (1 - phase), 13.0, 220, 40, 40};
    m.moon = {160.0 + 120.0 * std::sin(t * 0.7), 60.0 + 30.0 * std::sin(t * 1.3 + 1.0), 9.0, 250, 220, 60};
    m.carX = std::fmod(t * 40.0, 420.0) - 80.0;
    for (int b = 0; b < 3; ++b) m.blades[b] = Hand::at(t * 1.7 + b * 2 * kPi / 3);
    m.second = Hand::at(std::floor(t) * 2 * kPi / 60.0);
    m.sweep = Hand::at(t * 2 * kPi);
    m.stripeShift = t * 30.0;
    return m;
}

// The clock's twelve hour marks do not move.
const std::array<Hand, 12>& hourMarks() {
    static const std::array<Hand, 12> marks = [] {
        std::array<Hand, 12> all{};
        for (int h = 0; h < 12; ++h) all[h] = Hand::at(h * kPi / 6);
        return all;
    }();
    return marks;
}

inline bool inDisc(const Disc& d, double x, double y) {
    double dx = x - d.x, dy = y - d.y;
    return dx * dx + dy * dy <= d.r * d.r;
}

inline double squaredDistance(double x, double y, double cx, double cy) {
    const double dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy;
}

// True when (x, y) lies within `halfWidth` of the segment of length `len` leaving (cx, cy)
// in the direction of `hand`.
inline bool onHand(double x, double y, double cx, double cy, const Hand& hand, double len, double halfWidth) {
    double px = x - cx, py = y - cy;
    double along = px * hand.ux + py * hand.uy;
    if (along < 0 || along > len) return false;
    double across = px * hand.uy - py * hand.ux;
    return std::fabs(across) <= halfWidth;
}

// x modulo a power of two for x >= 0: exact, as std::fmod is, and much cheaper.
inline double modPow2(double x, double m) { return x - m * std::floor(x / m); }

// Seven-segment digits: bits a b c d e f g.
constexpr uint8_t kSegments[10] = {0x7E, 0x30, 0x6D, 0x79, 0x33, 0x5B, 0x5F, 0x70, 0x7F, 0x7B};

}  // namespace

SimulatedScene::SimulatedScene(int width, int height)
    : width_(std::clamp(width, 1, 8192)),
      height_(std::clamp(height, 1, 8192)),
      stride_(width_ * 3),
      outputStride_((width_ * 3 + 3) & ~3),
      scale_(std::min(width_ / double(kWidth), height_ / double(kHeight))),
      digitScale_(std::max(1, static_cast<int>(scale_))),
      rgb_(static_cast<size_t>(width_) * height_ * 3),
      sum_(static_cast<size_t>(stride_)),
      columnX_(static_cast<size_t>(width_)),
      cloudY_(static_cast<size_t>(width_)),
      pathRow_(static_cast<size_t>(stride_)) {}

void SimulatedScene::shade(const Movers& m, double cloudY, double wx, double wy, uint8_t rgb[3]) const {
    if (inDisc(m.ball, wx, wy)) {
        // A highlight so the ball reads as round and its motion as motion.
        double hx = wx - (m.ball.x - 4), hy = wy - (m.ball.y - 4);
        int shine = hx * hx + hy * hy < 16 ? 80 : 0;
        set(rgb, std::min(255, m.ball.cr + shine), m.ball.cg + shine, m.ball.cb + shine);
        return;
    }

    // Car: body, windows and wheels, driving along the horizon.
    double cx = wx - m.carX;
    if (cx >= 0 && cx < 60 && wy >= kHorizon - 22 && wy < kHorizon + 2) {
        bool wheel = squaredDistance(cx, wy, 12, kHorizon - 2) < 36 || squaredDistance(cx, wy, 48, kHorizon - 2) < 36;
        if (wheel) return set(rgb, 20, 20, 20);
        if (wy >= kHorizon - 20 && wy < kHorizon - 4) {
            bool roof = wy < kHorizon - 12;
            if (roof && (cx < 14 || cx > 46)) {
                // above the bonnet and boot: background shows through
            } else {
                bool window = roof && wy > kHorizon - 18 && ((cx > 17 && cx < 29) || (cx > 31 && cx < 43));
                if (window) return set(rgb, 150, 200, 230);
                return set(rgb, 30, 70, 190);
            }
        }
    }

    // Windmill: mast and three turning blades.
    const double millX = 178, millY = 100;
    if (std::fabs(wx - millX) < 2.5 && wy > millY && wy < kHorizon) return set(rgb, 235, 235, 235);
    if (std::fabs(wx - millX) <= 41 && std::fabs(wy - millY) <= 41)  // the blades' reach
        for (const Hand& blade : m.blades)
            if (onHand(wx, wy, millX, millY, blade, 38, 3)) return set(rgb, 245, 245, 245);

    // Clock face with a ticking second hand and a sweeping fast hand.
    const double clockX = 70, clockY = 55, clockR = 24;
    const double dc2 = squaredDistance(wx, wy, clockX, clockY);
    if (dc2 <= clockR * clockR) {
        if (dc2 > (clockR - 2.5) * (clockR - 2.5)) return set(rgb, 25, 25, 25);
        if (onHand(wx, wy, clockX, clockY, m.second, clockR - 5, 1.2)) return set(rgb, 200, 20, 20);
        if (onHand(wx, wy, clockX, clockY, m.sweep, clockR - 9, 1.6)) return set(rgb, 20, 20, 20);
        if (dc2 > (clockR - 7) * (clockR - 7))
            for (const Hand& mark : hourMarks())
                if (onHand(wx, wy, clockX, clockY, mark, clockR - 3, 0.8)) return set(rgb, 40, 40, 40);
        return set(rgb, 250, 250, 240);
    }

    if (inDisc(m.moon, wx, wy)) return set(rgb, m.moon.cr, m.moon.cg, m.moon.cb);

    // Resolution chart: a fine checkerboard whose cells shrink to one pixel, the first thing
    // to blur when focus is off and to open up when zoomed in.
    if (wx >= 200 && wx < 300 && wy >= 20 && wy < 60) {
        int band = static_cast<int>((wx - 200) / 25);  // cells of 4, 3, 2, 1 pixels
        int cell = 4 - band;
        bool dark = ((static_cast<int>(std::floor(wx)) / cell) + (static_cast<int>(std::floor(wy)) / cell)) & 1;
        return dark ? set(rgb, 15, 15, 15) : set(rgb, 240, 240, 240);
    }

    if (wy < kHorizon) {
        // Brick wall on the left, sky elsewhere.
        if (wx < 130 && wy > 90) {
            int row = static_cast<int>(std::floor((wy - 90) / 8));
            double bx = wx + (row & 1) * 8;
            bool mortar = modPow2(wy - 90, 8.0) < 1.0 || modPow2(bx, 16.0) < 1.0;
            if (mortar) return set(rgb, 190, 185, 175);
            int n = static_cast<int>(cellNoise(static_cast<int>(bx / 16), row) % 40);
            int grain = static_cast<int>(cellNoise(static_cast<int>(wx * 2), static_cast<int>(wy * 2)) % 24);
            return set(rgb, 140 + n + grain, 60 + n / 2 + grain / 2, 45 + grain / 2);
        }
        double k = wy / kHorizon;
        int cloud = 0;
        if (underCloud(wy, cloudY)) cloud = static_cast<int>(60 * (1 - std::fabs(wy - cloudY) / kCloudReach));
        return set(rgb, std::min(255, static_cast<int>(80 + 90 * k) + cloud),
                   std::min(255, static_cast<int>(130 + 70 * k) + cloud), std::min(255, 225 + cloud / 2));
    }

    // Ground: grass with fine noise and a scrolling striped path.
    if (onPath(wy)) {
        bool stripe = std::fmod(wx + m.stripeShift + 1000.0, 20.0) < 10.0;
        return stripe ? set(rgb, 230, 230, 230) : set(rgb, 60, 60, 65);
    }
    int grain =
        static_cast<int>(cellNoise(static_cast<int>(std::floor(wx * 2)), static_cast<int>(std::floor(wy * 2))) % 50);
    int shade = static_cast<int>((wy - kHorizon) * 0.6);
    set(rgb, 40 + grain / 2, 110 + grain + shade / 2, 30 + grain / 3);
}

void SimulatedScene::blur(int radius) {
    if (radius <= 0) return;
    // A box filter, horizontal then vertical: each channel becomes the mean of the 2 r + 1
    // values around it, edges repeating their last pixel. Running sums keep it at a few
    // operations a value, and a table replaces the division.
    const int span = 2 * radius + 1;
    if (quotientSpan_ != span) {
        quotient_.resize(255 * span + 1);
        for (size_t i = 0; i < quotient_.size(); ++i) quotient_[i] = static_cast<uint8_t>(i / span);
        quotientSpan_ = span;
    }
    line_.resize(static_cast<size_t>(width_ + span) * 3);
    for (int y = 0; y < height_; ++y) {
        uint8_t* row = &rgb_[static_cast<size_t>(y) * stride_];
        for (int k = 0; k < radius; ++k) std::memcpy(&line_[k * 3], row, 3);
        std::memcpy(&line_[radius * 3], row, stride_);
        for (int k = radius + width_; k <= width_ + 2 * radius; ++k) std::memcpy(&line_[k * 3], row + stride_ - 3, 3);
        for (int c = 0; c < 3; ++c) {
            const uint8_t* in = &line_[c];
            int sum = 0;
            for (int k = 0; k < span; ++k) sum += in[k * 3];
            for (int x = 0; x < width_; ++x) {
                row[x * 3 + c] = quotient_[sum];
                sum += in[(x + span) * 3] - in[x * 3];
            }
        }
    }

    blurCopy_ = rgb_;
    auto sourceRow = [&](int y) { return &blurCopy_[static_cast<size_t>(std::clamp(y, 0, height_ - 1)) * stride_]; };
    std::fill(sum_.begin(), sum_.end(), 0);
    for (int k = -radius; k <= radius; ++k) {
        const uint8_t* in = sourceRow(k);
        for (int i = 0; i < stride_; ++i) sum_[i] += in[i];
    }
    for (int y = 0; y < height_; ++y) {
        uint8_t* out = &rgb_[static_cast<size_t>(y) * stride_];
        const uint8_t* entering = sourceRow(y + radius + 1);
        const uint8_t* leaving = sourceRow(y - radius);
        for (int i = 0; i < stride_; ++i) {
            out[i] = quotient_[sum_[i]];
            sum_[i] += entering[i] - leaving[i];
        }
    }
}

void SimulatedScene::drawClock(const char* text, uint8_t* bottomUpBgr) {
    // On-screen display in the lower left corner, not affected by zoom or focus.
    const int k = digitScale_;
    const int digitW = 9 * k, digitH = 15 * k, gap = 3 * k, x0 = 8 * k, y0 = height_ - digitH - 8 * k;
    int len = static_cast<int>(std::strlen(text));
    int boxW = len * (digitW + gap) + 6 * k;
    auto fill = [&](int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        for (int yy = std::max(0, y); yy < std::min(height_, y + h); ++yy)
            for (int xx = std::max(0, x); xx < std::min(width_, x + w); ++xx) {
                uint8_t* p = &bottomUpBgr[static_cast<size_t>(height_ - 1 - yy) * outputStride_ + xx * 3];
                p[0] = b, p[1] = g, p[2] = r;
            }
    };
    fill(x0 - 4 * k, y0 - 3 * k, boxW, digitH + 6 * k, 0, 0, 0);
    int x = x0;
    for (int i = 0; i < len; ++i, x += digitW + gap) {
        char ch = text[i];
        if (ch == ':') {
            fill(x + 3 * k, y0 + 3 * k, 2 * k, 2 * k, 255, 255, 255);
            fill(x + 3 * k, y0 + 10 * k, 2 * k, 2 * k, 255, 255, 255);
            continue;
        }
        if (ch == '.') {
            fill(x + 3 * k, y0 + digitH - 2 * k, 2 * k, 2 * k, 255, 255, 255);
            continue;
        }
        if (ch < '0' || ch > '9') continue;
        uint8_t s = kSegments[ch - '0'];
        const int t = 2 * k, h = digitH / 2;
        if (s & 0x40) fill(x, y0, digitW, t, 255, 255, 255);                  // a
        if (s & 0x20) fill(x + digitW - t, y0, t, h + 1, 255, 255, 255);      // b
        if (s & 0x10) fill(x + digitW - t, y0 + h, t, h + 1, 255, 255, 255);  // c
        if (s & 0x08) fill(x, y0 + digitH - t, digitW, t, 255, 255, 255);     // d
        if (s & 0x04) fill(x, y0 + h, t, h + 1, 255, 255, 255);               // e
        if (s & 0x02) fill(x, y0, t, h + 1, 255, 255, 255);                   // f
        if (s & 0x01) fill(x, y0 + h - 1, digitW, t, 255, 255, 255);          // g
    }
}

namespace {

// A part of the world, in scene coordinates, inclusive.
struct Area {
    double x0, x1, y0, y1;
};

// Where things move in this picture, each with a margin of a unit. Outside these areas, the
// cloud and the path's stripes, the scene is the same from picture to picture.
std::array<Area, 5> movingAreas(const Movers& m) {
    auto around = [](const Disc& d) { return Area{d.x - d.r - 1, d.x + d.r + 1, d.y - d.r - 1, d.y + d.r + 1}; };
    return {{
        around(m.ball),
        around(m.moon),
        {m.carX - 1, m.carX + 61, kHorizon - 23, kHorizon + 3},
        {178 - 42, 178 + 42, 100 - 42, 100 + 42},  // the windmill's blades
        {70 - 25, 70 + 25, 55 - 25, 55 + 25},      // the clock's hands
    }};
}

// Rows where a cloud may lie: its middle stays between 25 and 45.
bool cloudRow(double wy) { return wy > 25 - kCloudReach && wy < 45 + kCloudReach; }

// Nothing moves: what the scene shows behind the moving things.
Movers stillMovers(const Movers& m) {
    Movers still = m;
    still.ball = {-1e9, -1e9, 0, 0, 0, 0};
    still.moon = still.ball;
    still.carX = -1e9;
    return still;
}

}  // namespace

void SimulatedScene::drawBackground(const Movers& m, double mag) {
    // Drawn once for each magnification; the zoom motor changes it only while it runs.
    background_.resize(rgb_.size());
    const Movers still = stillMovers(m);
    const double cy = height_ / 2.0;
    for (int y = 0; y < height_; ++y) {
        const double wy = kHeight / 2.0 + (y + 0.5 - cy) / (mag * scale_);
        uint8_t* row = &background_[static_cast<size_t>(y) * stride_];
        for (int x = 0; x < width_; ++x) shade(still, kNoCloud, columnX_[x], wy, row + x * 3);
    }
    backgroundMagnification_ = mag;
}

void SimulatedScene::drawTimeCode(double seconds, uint8_t* bottomUpBgr) {
    const auto tenths = static_cast<uint32_t>(seconds * 10.0);
    const int blockWidth = width_ / kTimeCodeBits;
    const int blockHeight = std::max(1, height_ / 16);
    for (int bit = 0; bit < kTimeCodeBits; ++bit) {
        const uint8_t level = (tenths >> (kTimeCodeBits - 1 - bit)) & 1 ? 255 : 0;
        for (int y = 0; y < blockHeight; ++y) {
            uint8_t* row = bottomUpBgr + static_cast<size_t>(height_ - 1 - y) * outputStride_;
            std::memset(row + bit * blockWidth * 3, level, static_cast<size_t>(blockWidth) * 3);
        }
    }
}

void SimulatedScene::clockText(std::chrono::system_clock::time_point now, char (&text)[16]) {
    const auto sinceEpoch = now.time_since_epoch();
    const auto whole = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - whole).count() / 100;
    const std::time_t wall = static_cast<std::time_t>(whole.count());
    std::tm local{};
    localtime_r(&wall, &local);
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(tenths));
}

void SimulatedScene::render(double sceneSeconds, const Optics& optics, const char* clockText, uint8_t* out) {
    const double seconds = still_ ? 0.0 : sceneSeconds;
    Movers m = movers(seconds);
    if (still_) m.ball = movers(ballSeconds_).ball;
    const double mag = optics.magnification < 1.0 ? 1.0 : optics.magnification;
    const double cx = width_ / 2.0, cy = height_ / 2.0;
    const double worldCx = kWidth / 2.0, worldCy = kHeight / 2.0;
    const double zoom = mag * scale_;  // picture pixels per world unit
    // What depends on the column alone: its place in the scene and the cloud's height there.
    for (int x = 0; x < width_; ++x) {
        columnX_[x] = worldCx + (x + 0.5 - cx) / zoom;
        cloudY_[x] = 35 + 10 * std::sin(columnX_[x] * 0.03 + seconds * 0.2);
    }
    if (backgroundCache_ && (background_.empty() || backgroundMagnification_ != mag)) drawBackground(m, mag);

    const std::array<Area, 5> areas = movingAreas(m);
    const Movers still = stillMovers(m);
    bool pathDrawn = false;
    for (int y = 0; y < height_; ++y) {
        const double wy = worldCy + (y + 0.5 - cy) / zoom;
        uint8_t* row = &rgb_[static_cast<size_t>(y) * stride_];
        if (!backgroundCache_) {
            for (int x = 0; x < width_; ++x) shade(m, cloudY_[x], columnX_[x], wy, row + x * 3);
            continue;
        }
        if (onPath(wy)) {
            // Every row of the path is the same stripes: drawn once a picture, then copied.
            if (!pathDrawn) {
                for (int x = 0; x < width_; ++x) shade(still, kNoCloud, columnX_[x], wy, &pathRow_[x * 3]);
                pathDrawn = true;
            }
            std::memcpy(row, pathRow_.data(), stride_);
        } else {
            std::memcpy(row, &background_[static_cast<size_t>(y) * stride_], stride_);
        }
        if (cloudRow(wy))
            for (int x = 0; x < width_; ++x)
                if (underCloud(wy, cloudY_[x])) shade(m, cloudY_[x], columnX_[x], wy, row + x * 3);
        for (const Area& area : areas) {
            if (wy < area.y0 || wy > area.y1) continue;
            // The columns whose scene x lies in the area, with a column to spare on each side.
            const double first = std::floor(cx + (area.x0 - worldCx) * zoom - 0.5) - 1;
            const double last = std::ceil(cx + (area.x1 - worldCx) * zoom - 0.5) + 1;
            const int x0 = static_cast<int>(std::clamp(first, 0.0, double(width_)));
            const int x1 = static_cast<int>(std::clamp(last, -1.0, double(width_ - 1)));
            for (int x = x0; x <= x1; ++x) shade(m, cloudY_[x], columnX_[x], wy, row + x * 3);
        }
    }
    blur(static_cast<int>(std::lround(std::clamp(optics.defocus, 0.0, 6.0) * scale_)));

    // Exposure and the turn into bottom-up blue-green-red rows in one pass; the clock
    // display comes after the exposure, as it is not part of the scene.
    uint8_t red[256], green[256], blue[256];
    for (int v = 0; v < 256; ++v) {
        red[v] = clamp255(v * optics.exposure * optics.redGain);
        green[v] = clamp255(v * optics.exposure);
        blue[v] = clamp255(v * optics.exposure * optics.blueGain);
    }
    for (int y = 0; y < height_; ++y) {
        const uint8_t* src = &rgb_[static_cast<size_t>(y) * stride_];
        uint8_t* dst = out + static_cast<size_t>(height_ - 1 - y) * outputStride_;
        std::memset(dst + stride_, 0, static_cast<size_t>(outputStride_ - stride_));
        for (int x = 0; x < width_; ++x) {
            dst[x * 3 + 0] = blue[src[x * 3 + 2]];
            dst[x * 3 + 1] = green[src[x * 3 + 1]];
            dst[x * 3 + 2] = red[src[x * 3 + 0]];
        }
    }
    drawClock(clockText, out);
}

}  // namespace vistrel
