#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel {

// Turns a camera's live-view JPEG into the layer's viewfinder picture: a 320 x 240, 24-bit
// bitmap file image, the JPEG scaled to fit without stretching and centred on black.
// libjpeg-turbo scales on decode where one of its factors lands on the target; otherwise it
// decodes at the nearest larger factor and the rest is done by an area-weighted resample.
//
// One instance per camera thread; buffers grow to the largest picture seen and are reused.
class LiveViewPicture {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr size_t kBytes = 54 + kWidth * kHeight * 3;

    LiveViewPicture();
    ~LiveViewPicture();
    LiveViewPicture(const LiveViewPicture&) = delete;
    LiveViewPicture& operator=(const LiveViewPicture&) = delete;

    // False when `jpeg` is not a whole, decodable JPEG; the previous picture is then kept
    // unless a part of it was already overwritten, in which case nothing is valid until the
    // next success. Reads no byte past jpeg + size.
    bool decode(const uint8_t* jpeg, size_t size);

    const uint8_t* bitmap() const { return bitmap_.data(); }
    size_t bitmapSize() const { return bitmap_.size(); }

    // The viewfinder's pair: the 320 x 240 picture decode() makes, then the bitmap headers of
    // the JPEG at its own width x height (rows padded to four bytes) and, with `ownSize`, its
    // pixels, decoded whole. Without `ownSize` only the fast scaled decode runs. False as
    // decode() is, and for a side above 8192; nothing half-decoded is ever handed on. The
    // buffer grows to the largest pair and is reused.
    bool decodePair(const uint8_t* jpeg, size_t size, bool ownSize);
    const uint8_t* pair() const { return pair_.data(); }
    size_t pairSize() const { return pairSize_; }

    // The picture's place inside the 320 x 240 frame after the last successful decode.
    struct Placement {
        int x = 0, y = 0, width = 0, height = 0;  // y counted from the top
    };
    Placement placement() const { return placement_; }

private:
    bool decodeInto(const uint8_t* jpeg, size_t size);
    bool decodeOwnSize(const uint8_t* jpeg, size_t size);
    void place(int width, int height);
    bool decodeDirect(const uint8_t* jpeg, size_t size, int width, int height);
    bool decodeAndResample(const uint8_t* jpeg, size_t size, int scaledWidth, int scaledHeight);
    void resample(int sourceWidth, int sourceHeight);
    void resampleTwoByTwo(int sourceRow, int sourceHeight);

    void* handle_ = nullptr;  // tjhandle
    std::vector<uint8_t> bitmap_;
    std::vector<uint8_t> pair_;
    size_t pairSize_ = 0;
    int jpegWidth_ = 0, jpegHeight_ = 0;  // the size of the last JPEG decode() took
    std::vector<uint8_t> scratch_;        // scaled decode, top row first
    std::vector<int> columnStart_;        // resample spans per output column (x 3 bytes)
    std::vector<int> columnEnd_;
    std::vector<uint32_t> rowSums_;  // one source row's worth of sums over a block's rows
    Placement placement_;
    int sourceWidth_ = 0, sourceHeight_ = 0;  // geometry the bars were cleared for
};

}  // namespace vistrel
