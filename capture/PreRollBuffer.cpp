/*
 * Compresses pictures into a ring of JPEG buffers and decompresses them again by age. `first_` is
 * the oldest slot and `count_` the number in use, so picture i lies at (first_ + i) modulo the
 * ring's size. reset() has to set the ring and the picture size before add() can keep anything.
 */
#include "capture/PreRollBuffer.h"

#include <turbojpeg.h>

#include <algorithm>

namespace vistrel {

PreRollBuffer::PreRollBuffer() : decompressor_(tjInitDecompress()) {}

PreRollBuffer::~PreRollBuffer() {
    if (decompressor_) tjDestroy(static_cast<tjhandle>(decompressor_));
}

void PreRollBuffer::reset(int pictures, PictureSize size) {
    size_ = size;
    ring_.resize(static_cast<size_t>(std::max(pictures, 0)));
    first_ = 0;
    count_ = 0;
}

bool PreRollBuffer::add(const uint8_t* pixels) {
    // A ring of no slots is valid and keeps nothing; the modulo below needs a capacity above zero.
    if (ring_.empty()) return true;
    if (!compressor_.compress(pixels, size_, size_.width * 4, JpegCompressor::Layout::Words, false)) return false;
    const int capacity = static_cast<int>(ring_.size());
    // With 60 slots all in use and `first_` at 0, slot 0 is overwritten and `first_` moves on to
    // 1.
    const int slot = (first_ + count_) % capacity;
    ring_[slot].assign(compressor_.data(), compressor_.data() + compressor_.bytes());
    if (count_ < capacity)
        ++count_;
    else
        first_ = (first_ + 1) % capacity;
    return true;
}

bool PreRollBuffer::picture(int index, uint8_t* pixels) {
    if (!decompressor_ || index < 0 || index >= count_) return false;
    const std::vector<uint8_t>& jpeg = ring_[(first_ + index) % ring_.size()];
    return tjDecompress2(static_cast<tjhandle>(decompressor_), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                         pixels, size_.width, size_.width * 4, size_.height, TJPF_BGRX, 0) == 0;
}

size_t PreRollBuffer::bytes() const {
    size_t total = 0;
    for (int i = 0; i < count_; ++i) total += ring_[(first_ + i) % ring_.size()].size();
    return total;
}

}  // namespace vistrel
