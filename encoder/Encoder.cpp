/*
 * Does the work of an AVI encoder that needs no codec: start() opens the writer, describes the
 * streams and allocates the output buffer, encodeFrame() validates a frame, encodeAudio() hands
 * sound to the writer and end() closes the file. encoding_ guards these calls, so one out of order
 * gets WrongState. Once past that guard, a failing start() goes through reset(), after which it
 * may be called again.
 */
#include "encoder/Encoder.h"

#include "avi/AviWriter.h"
#include "encoder/EncoderResult.h"
#include "encoder/PixelFormat.h"

#include <cstring>
#include <limits>
#include <new>

namespace vistrel {

namespace {

// Formats not listed count as four bytes; encodeFrame() has already refused values outside BGRA to
// RGB565.
int bytesPerPixelOf(int32_t format) {
    switch (format) {
        case BGR:
            return 3;
        case RGB555:
        case RGB565:
            return 2;
        default:
            return 4;
    }
}

}  // namespace

Encoder::~Encoder() {
    // A derived encoder ends its own encoding first; this only catches what is left.
    closeWriter();
}

// Four bytes a pixel, widened before multiplying so that int cannot overflow: 1920 x 1080 gives
// 8294400.
size_t Encoder::outputCapacity(int32_t width, int32_t height) const { return size_t(width) * size_t(height) * 4; }

void Encoder::closeWriter() {
    if (writer_) {
        AviWriter* w = writer_;
        // Cleared before close(), so a second call finds null and does nothing.
        writer_ = nullptr;
        w->close();
    }
}

int Encoder::start(const std::string& fileName, const EncoderParams& params) {
    if (encoding_) return WrongState;
    // Negative sizes are refused with zero: they would reach the header and the codec otherwise.
    if (params.width <= 0 || params.height <= 0) {
        reset();
        return BadParams;
    }
    params_ = params;

    writer_ = AviWriter::open(fileName.c_str());
    if (!writer_) {
        reset();
        return FileError;
    }
    writer_->setVideo(params.width, params.height, double(params.frameRate), "xvid");
    if (params.hasAudio == 1) {
        if (params.audioBits < 0 || params.audioBits > 256 || params.audioChannels < 0 || params.audioChannels > 256 ||
            params.audioRate < 0) {
            reset();
            return BadParams;
        }
        writer_->setAudio(params.audioChannels, params.audioRate, params.audioBits, params.audioFormat);
    } else {
        writer_->setAudio(0, 44100, 16, 0);
    }

    // An encoded frame's length is an int: a larger buffer could never be filled legally.
    const size_t capacity = outputCapacity(params.width, params.height);
    // At four bytes a pixel, 32768 x 16384 needs 2147483648 bytes, one over the limit, and ends in
    // NoMemory. The nothrow form gives null where plain new would throw.
    if (capacity > size_t(std::numeric_limits<int32_t>::max()) ||
        !(outputBuffer_ = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[capacity]))) {
        reset();
        return NoMemory;
    }

    fileName_ = fileName;
    totalBytes_ = 0;
    encoding_ = true;
    return Ok;
}

// Encodes nothing and leaves both int results untouched; Ok means the frame fits what start() was
// given. Null pixels pass.
int Encoder::encodeFrame(const VideoFrame* frame, int*, int*) {
    if (!encoding_) return WrongState;
    if (!frame) return BadParams;
    if (frame->width != params_.width || frame->height != params_.height) return BadParams;
    if (frame->pixelFormat < BGRA || frame->pixelFormat > RGB565) return BadParams;
    // Rows narrower than the format's pixels would make the codec read past the picture.
    if (frame->pixels && frame->bytesPerPixel < bytesPerPixelOf(frame->pixelFormat)) return BadParams;
    return Ok;
}

int Encoder::encodeAudio(const void* samples, int32_t byteCount, int32_t* totalAudioBytes) {
    if (!encoding_) return WrongState;
    // Without sound, or with zero bytes, the call succeeds and leaves totalAudioBytes unchanged.
    if (params_.hasAudio == 1 && byteCount != 0) {
        if (!samples) return BadParams;
        if (writer_->writeAudio(samples, byteCount) != 0) return EncodeFailed;
        totalBytes_ += byteCount;
        if (totalAudioBytes) *totalAudioBytes = writer_->audioBytes();
    }
    return Ok;
}

int Encoder::end(int* totalBytes) {
    if (!encoding_) return WrongState;
    AviWriter* w = writer_;
    writer_ = nullptr;
    const bool closeFailed = w->close() != 0;
    // Read before reset() zeroes it, and reported even when closing failed.
    if (totalBytes) *totalBytes = totalBytes_;
    reset();
    return closeFailed ? FileError : Ok;
}

void Encoder::reset() {
    outputBuffer_.reset();
    closeWriter();
    fileName_.clear();
    // Filling with zero bytes requires EncoderParams to stay trivially copyable.
    std::memset(&params_, 0, sizeof params_);
    totalBytes_ = 0;
    encoding_ = false;
}

}  // namespace vistrel
