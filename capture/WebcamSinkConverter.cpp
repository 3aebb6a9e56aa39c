/*
 * Scales a 32-bit picture into a centred rectangle of a YUY2 or I420 target and paints black
 * around it. convert() first has prepare() settle the scaling context and the placement, then
 * paintBorders() fills what lies outside the placement, and sws_scale writes the inside straight
 * into the target's planes. Both later steps read the placement prepare() stored, so neither may
 * run before it succeeds. The planes lie one after another without padding, and frameBytes() and
 * planesOf() must agree on that layout.
 */
#include "capture/WebcamSinkConverter.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace vistrel {

namespace {

// Black in limited range is luma 16 with chroma 128; zeroed chroma would turn the borders green.
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

// Rounds up, so an odd side keeps a chroma sample for its last pixel: 5 gives 3.
int half(int side) { return (side + 1) / 2; }
int evenDown(int value) { return value & ~1; }

AVPixelFormat avFormat(WebcamFormat format) {
    return format == WebcamFormat::Yuy2 ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_YUV420P;
}

// The three planes of an I420 picture (or the one of a YUY2 picture) and their strides.
struct Planes {
    uint8_t* data[3] = {};
    int stride[3] = {};
};

Planes planesOf(uint8_t* picture, WebcamFormat format, PictureSize size) {
    Planes p;
    if (format == WebcamFormat::Yuy2) {
        p.data[0] = picture;
        p.stride[0] = size.width * 2;
        return p;
    }
    p.data[0] = picture;
    p.data[1] = picture + static_cast<size_t>(size.width) * size.height;
    p.data[2] = p.data[1] + static_cast<size_t>(half(size.width)) * half(size.height);
    p.stride[0] = size.width;
    p.stride[1] = p.stride[2] = half(size.width);
    return p;
}

// Black over `bytes` of a row: luma and chroma alternate in a packed row.
void fillRun(uint8_t* run, int bytes, bool packed, uint8_t value) {
    if (!packed) {
        std::memset(run, value, static_cast<size_t>(bytes));
        return;
    }
    for (int i = 0; i + 1 < bytes; i += 2) {
        run[i] = kBlackLuma;
        run[i + 1] = kNeutralChroma;
    }
}

}  // namespace

WebcamSinkConverter::~WebcamSinkConverter() { sws_freeContext(context_); }

size_t WebcamSinkConverter::frameBytes(WebcamFormat format, PictureSize size) {
    if (size.empty()) return 0;
    const size_t luma = static_cast<size_t>(size.width) * size.height;
    if (format == WebcamFormat::Yuy2) return 2 * luma;
    return luma + 2 * static_cast<size_t>(half(size.width)) * half(size.height);
}

int WebcamSinkConverter::rowBytes(WebcamFormat format, PictureSize size) {
    return format == WebcamFormat::Yuy2 ? size.width * 2 : size.width;
}

bool WebcamSinkConverter::prepare(PictureSize source, WebcamFormat format, PictureSize targetSize) {
    // A match means placement_ still fits this request. A failed remake leaves context_ null,
    // which forces another attempt even at the sizes stored before.
    if (context_ && source == source_ && format == format_ && targetSize == target_) return true;
    FitPlacement p = fitInside(source, targetSize);
    // Rounding comes before centring, so the offsets follow from the final sides. A fit of 405 x
    // 720 in 1280 x 720 becomes 404 wide at x = 438.
    p.width = evenDown(p.width);
    p.height = evenDown(p.height);
    p.x = evenDown((targetSize.width - p.width) / 2);
    p.y = evenDown((targetSize.height - p.height) / 2);
    // Rounded down, a very thin picture can lose a whole side. The old context and the fields that
    // describe it stay untouched and still match each other.
    if (p.width < 2 || p.height < 2) return false;
    context_ = sws_getCachedContext(context_, source.width, source.height, AV_PIX_FMT_BGR0, p.width, p.height,
                                    avFormat(format), SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_) return false;
    source_ = source;
    target_ = targetSize;
    format_ = format;
    placement_ = p;
    return true;
}

// The black around a picture of another shape: the rows above and below it, and the columns at
// its sides. Every picture is painted whole, as a reader's buffers come back with whatever they held.
void WebcamSinkConverter::paintBorders(uint8_t* target) const {
    const FitPlacement& p = placement_;
    if (p.width == target_.width && p.height == target_.height) return;
    const bool packed = format_ == WebcamFormat::Yuy2;
    const Planes planes = planesOf(target, format_, target_);
    const int planeCount = packed ? 1 : 3;
    for (int i = 0; i < planeCount; ++i) {
        const int shift = i == 0 ? 0 : 1;  // the chroma planes are half the size
        // The edges halve exactly because they are even, while the row count rounds up like
        // half(): a target height of 721 has 361 chroma rows.
        const int top = p.y >> shift, bottom = (p.y + p.height) >> shift, rows = (target_.height + shift) >> shift;
        const int bytesPerPixel = packed ? 2 : 1;
        // Offsets in bytes. With a 960 x 720 placement at x = 160 in 1280 x 720, a packed row has
        // left 320 and right 2240 of 2560; a chroma row has 80 and 560 of 640.
        const int left = (p.x >> shift) * bytesPerPixel, right = ((p.x + p.width) >> shift) * bytesPerPixel;
        const int rowBytes = planes.stride[i];
        const uint8_t value = i == 0 ? kBlackLuma : kNeutralChroma;
        for (int row = 0; row < rows; ++row) {
            uint8_t* line = planes.data[i] + static_cast<size_t>(row) * rowBytes;
            const bool inside = row >= top && row < bottom;
            fillRun(line, inside ? left : rowBytes, packed, value);
            if (inside) fillRun(line + right, rowBytes - right, packed, value);
        }
    }
}

bool WebcamSinkConverter::convert(const uint8_t* words, PictureSize source, bool bottomUp, WebcamFormat format,
                                  PictureSize targetSize, uint8_t* target) {
    if (source.empty() || targetSize.empty() || !prepare(source, format, targetSize)) return false;
    paintBorders(target);
    const int sourceRow = source.width * 4;
    // A picture that lies bottom row first is read upwards from its last row.
    const uint8_t* in[1] = {bottomUp ? words + static_cast<size_t>(source.height - 1) * sourceRow : words};
    const int inStride[1] = {bottomUp ? -sourceRow : sourceRow};
    Planes out = planesOf(target, format, targetSize);
    const FitPlacement& p = placement_;
    if (format == WebcamFormat::Yuy2) {
        // An even x lands on the start of a Y U Y V group, so pixel pairs keep their shared
        // colour.
        out.data[0] += static_cast<size_t>(p.y) * out.stride[0] + p.x * 2;
    } else {
        out.data[0] += static_cast<size_t>(p.y) * out.stride[0] + p.x;
        for (int i = 1; i < 3; ++i) out.data[i] += static_cast<size_t>(p.y / 2) * out.stride[i] + p.x / 2;
    }
    // sws_scale returns the rows it wrote, which are those of the placement, not of the whole
    // target.
    return sws_scale(context_, in, inStride, 0, source.height, out.data, out.stride) == p.height;
}

}  // namespace vistrel
