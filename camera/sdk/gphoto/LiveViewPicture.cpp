#include "camera/sdk/gphoto/LiveViewPicture.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

#include "app/PictureSize.h"
#include "camera/sdk/BitmapHeader.h"

namespace vistrel {

namespace {

constexpr int kRowBytes = LiveViewPicture::kWidth * 3;
constexpr int kHeaderBytes = 54;
constexpr int kLargestSide = 16384;  // larger "live view" pictures are refused, not decoded

bool looksLikeJpeg(const uint8_t* data, size_t size) { return data && size >= 4 && data[0] == 0xFF && data[1] == 0xD8; }

}  // namespace

LiveViewPicture::LiveViewPicture() : handle_(tjInitDecompress()), bitmap_(kBytes, 0) {
    writeBitmapHeaders(bitmap_.data(), kWidth, kHeight, 24, kWidth * kHeight * 3);
}

LiveViewPicture::~LiveViewPicture() {
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool LiveViewPicture::decode(const uint8_t* jpeg, size_t size) {
    if (!handle_ || !looksLikeJpeg(jpeg, size) || size > 0x7FFFFFFFu) return false;
    if (decodeInto(jpeg, size)) return true;
    // A decoder that failed part-way can refuse the next good picture: start a fresh one.
    tjDestroy(static_cast<tjhandle>(handle_));
    handle_ = tjInitDecompress();
    return false;
}

bool LiveViewPicture::decodePair(const uint8_t* jpeg, size_t size, bool ownSize) {
    pairSize_ = 0;
    if (!decode(jpeg, size)) return false;
    if (jpegWidth_ > PictureSize::kLargestSide || jpegHeight_ > PictureSize::kLargestSide) return false;
    const int rowBytes = (jpegWidth_ * 3 + 3) & ~3;
    const size_t imageBytes = static_cast<size_t>(rowBytes) * jpegHeight_;
    const size_t bytes = kBytes + kHeaderBytes + (ownSize ? imageBytes : 0);
    if (pair_.size() < bytes) pair_.resize(bytes);
    std::memcpy(pair_.data(), bitmap_.data(), kBytes);
    writeBitmapHeaders(pair_.data() + kBytes, jpegWidth_, jpegHeight_, 24, static_cast<uint32_t>(imageBytes));
    if (ownSize && !decodeOwnSize(jpeg, size)) return false;
    pairSize_ = bytes;
    return true;
}

// The whole JPEG, bottom row first, behind the pair's second headers.
bool LiveViewPicture::decodeOwnSize(const uint8_t* jpeg, size_t size) {
    const int rowBytes = (jpegWidth_ * 3 + 3) & ~3;
    if (tjDecompress2(static_cast<tjhandle>(handle_), jpeg, static_cast<unsigned long>(size),
                      pair_.data() + kBytes + kHeaderBytes, jpegWidth_, rowBytes, jpegHeight_, TJPF_BGR,
                      TJFLAG_BOTTOMUP) == 0)
        return true;
    tjDestroy(static_cast<tjhandle>(handle_));  // as in decode(): a fresh decoder for the next picture
    handle_ = tjInitDecompress();
    return false;
}

bool LiveViewPicture::decodeInto(const uint8_t* jpeg, size_t size) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    auto* tj = static_cast<tjhandle>(handle_);
    if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(size), &width, &height, &subsampling, &colourspace) !=
        0)
        return false;
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return false;
    jpegWidth_ = width;
    jpegHeight_ = height;

    place(width, height);
    // The smallest of libjpeg-turbo's factors that still gives at least the target size.
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    int scaledWidth = width, scaledHeight = height;
    for (int i = 0; i < count; ++i) {
        int w = TJSCALED(width, factors[i]);
        int h = TJSCALED(height, factors[i]);
        if (w >= placement_.width && h >= placement_.height && w * h < scaledWidth * scaledHeight) {
            scaledWidth = w;
            scaledHeight = h;
        }
    }
    if (scaledWidth == placement_.width && scaledHeight == placement_.height)
        return decodeDirect(jpeg, size, scaledWidth, scaledHeight);
    return decodeAndResample(jpeg, size, scaledWidth, scaledHeight);
}

void LiveViewPicture::place(int width, int height) {
    Placement p;
    if (static_cast<int64_t>(width) * kHeight >= static_cast<int64_t>(height) * kWidth) {
        p.width = kWidth;
        p.height = std::max(1, static_cast<int>((static_cast<int64_t>(height) * kWidth + width / 2) / width));
    } else {
        p.height = kHeight;
        p.width = std::max(1, static_cast<int>((static_cast<int64_t>(width) * kHeight + height / 2) / height));
    }
    p.x = (kWidth - p.width) / 2;
    p.y = (kHeight - p.height) / 2;
    placement_ = p;
    if (width != sourceWidth_ || height != sourceHeight_) {
        // A new shape leaves other bars: clear the whole frame once.
        std::memset(bitmap_.data() + kHeaderBytes, 0, bitmap_.size() - kHeaderBytes);
        sourceWidth_ = width;
        sourceHeight_ = height;
    }
}

bool LiveViewPicture::decodeDirect(const uint8_t* jpeg, size_t size, int width, int height) {
    // Bottom-up rows straight into the frame: the picture's last row lands on the frame's
    // row (240 - y - height) counted from the bottom, which is where the bitmap starts.
    uint8_t* first = bitmap_.data() + kHeaderBytes + (kHeight - placement_.y - height) * kRowBytes + placement_.x * 3;
    int result = tjDecompress2(static_cast<tjhandle>(handle_), jpeg, static_cast<unsigned long>(size), first, width,
                               kRowBytes, height, TJPF_BGR, TJFLAG_BOTTOMUP);
    if (result != 0) sourceWidth_ = 0;  // the frame holds a part picture: clear it next time
    return result == 0;
}

bool LiveViewPicture::decodeAndResample(const uint8_t* jpeg, size_t size, int scaledWidth, int scaledHeight) {
    size_t need = static_cast<size_t>(scaledWidth) * scaledHeight * 3;
    if (scratch_.size() < need) scratch_.resize(need);
    if (tjDecompress2(static_cast<tjhandle>(handle_), jpeg, static_cast<unsigned long>(size), scratch_.data(),
                      scaledWidth, scaledWidth * 3, scaledHeight, TJPF_BGR, 0) != 0)
        return false;
    resample(scaledWidth, scaledHeight);
    return true;
}

// Each output pixel averages the block of source pixels it covers (box filter); the scaled
// decode has already brought the source within a factor of two of the target. Rows of a
// block are summed first, then columns, and the division is a multiply by a reciprocal.
void LiveViewPicture::resample(int sourceWidth, int sourceHeight) {
    const Placement& p = placement_;
    columnStart_.resize(p.width);
    columnEnd_.resize(p.width);
    for (int x = 0; x < p.width; ++x) {
        int start = x * sourceWidth / p.width;
        columnStart_[x] = start * 3;
        columnEnd_[x] = std::max(start + 1, (x + 1) * sourceWidth / p.width) * 3;
    }
    const int sourceRow = sourceWidth * 3;
    if (sourceWidth <= 2 * p.width && sourceHeight <= 2 * p.height) return resampleTwoByTwo(sourceRow, sourceHeight);
    rowSums_.resize(sourceRow);
    for (int y = 0; y < p.height; ++y) {
        int top = y * sourceHeight / p.height;
        int bottom = std::max(top + 1, (y + 1) * sourceHeight / p.height);
        const uint8_t* first = scratch_.data() + static_cast<size_t>(top) * sourceRow;
        for (int i = 0; i < sourceRow; ++i) rowSums_[i] = first[i];
        for (int sy = top + 1; sy < bottom; ++sy) {
            const uint8_t* row = scratch_.data() + static_cast<size_t>(sy) * sourceRow;
            for (int i = 0; i < sourceRow; ++i) rowSums_[i] += row[i];
        }
        const int rows = bottom - top;
        // Frame row y (from the top) of the picture is bitmap row 239 - (p.y + y).
        uint8_t* out = bitmap_.data() + kHeaderBytes + (kHeight - 1 - p.y - y) * kRowBytes + p.x * 3;
        for (int x = 0; x < p.width; ++x) {
            uint32_t sum[3] = {0, 0, 0};
            for (int sx = columnStart_[x]; sx < columnEnd_[x]; sx += 3) {
                sum[0] += rowSums_[sx];
                sum[1] += rowSums_[sx + 1];
                sum[2] += rowSums_[sx + 2];
            }
            uint32_t count = static_cast<uint32_t>(rows * (columnEnd_[x] - columnStart_[x]) / 3);
            uint32_t reciprocal = (65536u + count / 2) / count;
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] = static_cast<uint8_t>(std::min<uint32_t>(255, (sum[c] * reciprocal + 32768u) >> 16));
        }
    }
}

// The usual case: each output pixel covers one or two source columns and rows. A single one
// is taken twice, so every pixel is the mean of four and the division is a shift.
void LiveViewPicture::resampleTwoByTwo(int sourceRow, int sourceHeight) {
    const Placement& p = placement_;
    for (int y = 0; y < p.height; ++y) {
        int top = y * sourceHeight / p.height;
        int bottom = std::max(top + 1, (y + 1) * sourceHeight / p.height);
        const uint8_t* a = scratch_.data() + static_cast<size_t>(top) * sourceRow;
        const uint8_t* b = scratch_.data() + static_cast<size_t>(bottom - 1) * sourceRow;
        uint8_t* out = bitmap_.data() + kHeaderBytes + (kHeight - 1 - p.y - y) * kRowBytes + p.x * 3;
        for (int x = 0; x < p.width; ++x) {
            const int left = columnStart_[x], right = columnEnd_[x] - 3;  // the same column when it covers one
            for (int c = 0; c < 3; ++c)
                out[x * 3 + c] =
                    static_cast<uint8_t>((a[left + c] + a[right + c] + b[left + c] + b[right + c] + 2) >> 2);
        }
    }
}

}  // namespace vistrel
