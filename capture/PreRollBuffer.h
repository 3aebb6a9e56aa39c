#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/PictureSize.h"
#include "camera/JpegCompressor.h"

namespace vistrel {

// The last few seconds of pictures while the motion trigger waits, kept as JPEGs (a tenth of
// the raw size or less), so that an event file can start before the move. The ring's buffers
// are kept and reused: after the first round nothing is allocated per picture.
// One thread at a time.
class PreRollBuffer {
public:
    PreRollBuffer();
    ~PreRollBuffer();
    PreRollBuffer(const PreRollBuffer&) = delete;
    PreRollBuffer& operator=(const PreRollBuffer&) = delete;

    // Holds at most `pictures` pictures of `size` (0x00RRGGBB words, top row first); empties it.
    void reset(int pictures, PictureSize size);
    // Keeps the picture, in place of the oldest when full. False when it could not be compressed.
    bool add(const uint8_t* pixels);
    int count() const { return count_; }
    // Picture `index` (0: the oldest kept) back into `pixels` at the buffer's size. False when
    // it could not be decompressed.
    bool picture(int index, uint8_t* pixels);
    // Bytes the kept JPEGs take.
    size_t bytes() const;
    void clear() { count_ = 0; }

private:
    JpegCompressor compressor_;
    void* decompressor_;
    PictureSize size_{};
    std::vector<std::vector<uint8_t>> ring_;
    int first_ = 0;
    int count_ = 0;
};

}  // namespace vistrel
