/*
 * Compresses pictures with libjpeg-turbo into a buffer the compressor owns and reuses, and reads
 * picture sizes from JPEG headers with a separate decompressor for each thread. A handle that
 * could not be made shows up as a failed compress() or an empty size.
 */
#include "camera/JpegCompressor.h"

#include <turbojpeg.h>

namespace vistrel {

JpegCompressor::JpegCompressor(int quality) : handle_(tjInitCompress()), quality_(quality) {}

JpegCompressor::~JpegCompressor() {
    if (handle_) tjDestroy(static_cast<tjhandle>(handle_));
}

bool JpegCompressor::compress(const uint8_t* pixels, PictureSize size, int rowBytes, Layout layout, bool bottomUp) {
    // Cleared first, so a failed call does not leave the previous picture's length behind.
    bytes_ = 0;
    if (!handle_ || size.empty()) return false;
    // The worst case libjpeg-turbo names for the size: the buffer never has to grow mid-picture.
    const unsigned long largest = tjBufSize(size.width, size.height, TJSAMP_420);
    // tjBufSize reports an error as -1, which in an unsigned long is a huge size.
    if (largest == 0 || largest == static_cast<unsigned long>(-1)) return false;
    if (output_.size() < largest) output_.resize(largest);
    unsigned char* target = output_.data();
    unsigned long written = largest;
    const int format = layout == Layout::Words ? TJPF_BGRX : TJPF_BGR;
    // NOREALLOC keeps libjpeg-turbo from replacing `target`, whose memory belongs to the vector;
    // `written` goes in as the capacity and comes back as the JPEG's length.
    const int flags = TJFLAG_NOREALLOC | (bottomUp ? TJFLAG_BOTTOMUP : 0);
    if (tjCompress2(static_cast<tjhandle>(handle_), pixels, size.width, rowBytes, size.height, format, &target,
                    &written, TJSAMP_420, quality_, flags) != 0)
        return false;
    bytes_ = written;
    return true;
}

namespace {

// One header reader per thread, made at its first picture and kept: nothing per picture.
struct HeaderReader {
    tjhandle handle = tjInitDecompress();
    ~HeaderReader() {
        if (handle) tjDestroy(handle);
    }
};

}  // namespace

PictureSize jpegPictureSize(const uint8_t* jpeg, size_t bytes) {
    thread_local HeaderReader reader;
    if (!reader.handle || bytes == 0) return {};
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    const bool read = tjDecompressHeader3(reader.handle, jpeg, static_cast<unsigned long>(bytes), &width, &height,
                                          &subsampling, &colourspace) == 0;
    return read ? PictureSize{width, height} : PictureSize{};
}

}  // namespace vistrel
