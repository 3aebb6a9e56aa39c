/*
 * Turns a recording's frames into a Y4M or MJPEG byte stream. The first begin() fixes the size and
 * lays out the Y4M frame buffer, so it has to come before write(), which sends the Y4M header once
 * and then one frame per call. Failures pass through fail(), and the stored reason is not cleared:
 * each later write() returns false at once.
 */
#include "capture/StreamWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vistrel {

namespace {

constexpr char kFrameLine[] = "FRAME\n";
// The terminating zero is not part of the stream, which leaves 6 bytes.
constexpr size_t kFrameLineBytes = sizeof kFrameLine - 1;

}  // namespace

StreamWriter::StreamWriter(int fd, StreamFormat format) : out_(fd), format_(format) {}

std::string StreamWriter::y4mHeader(PictureSize size, int fps) {
    char header[128];
    std::snprintf(header, sizeof header,
                  "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n", size.width,
                  size.height, fps);
    return header;
}

// A recording that goes on after the camera returned begins again: the stream keeps the size
// its header announced and goes on only at that size. Nothing is written here: the header goes
// out with the first frame, on the writer thread.
bool StreamWriter::begin(PictureSize size, int fps, bool bottomUp) {
    bottomUp_ = bottomUp;
    // A stream begun at 1920 x 1080 refuses 1280 x 720 here, and the refused size is kept for
    // failureText().
    if (begun_ && !(size == size_)) {
        refusedSize_ = size;
        return fail(Failure::SizeChanged);
    }
    // A later begin() changes the row order only: its fps is ignored, since the header announces
    // the first one.
    if (begun_) return true;
    size_ = size;
    fps_ = fps;
    begun_ = true;
    if (format_ == StreamFormat::Mjpeg) return true;
    // The marker is laid down once and each conversion overwrites only the bytes behind it, so
    // marker and planes go out in a single writeAll().
    frame_.assign(kFrameLineBytes + YuvConverter::planarBytes(size), 0);
    std::memcpy(frame_.data(), kFrameLine, kFrameLineBytes);
    return true;
}

bool StreamWriter::write(const SinkFrame& frame) {
    if (failure_.load() != Failure::None) return false;
    if (format_ == StreamFormat::Y4m && !headerSent_) {
        const std::string header = y4mHeader(size_, fps_);
        if (!writeAll(reinterpret_cast<const uint8_t*>(header.data()), header.size())) return false;
        headerSent_ = true;
    }
    if (!(format_ == StreamFormat::Y4m ? writeY4m(frame) : writeJpeg(frame))) return false;
    // Only frames sent whole are counted, while bytes_ also holds the header and the parts of a
    // frame that was cut short.
    frames_.fetch_add(1);
    return true;
}

bool StreamWriter::writeY4m(const SinkFrame& frame) {
    if (!yuv_.convert(frame.pixels, size_, bottomUp_, frame_.data() + kFrameLineBytes))
        return fail(Failure::ConvertFailed);
    return writeAll(frame_.data(), frame_.size());
}

bool StreamWriter::writeJpeg(const SinkFrame& frame) {
    // These bytes go out as they are: size_ and bottomUp_ play no part, as they do when
    // compressing below.
    if (frame.cameraJpeg) {
        if (!writeAll(frame.cameraJpeg->data(), frame.cameraJpeg->size())) return false;
        passedOn_.fetch_add(1);
        return true;
    }
    if (!jpeg_.compress(frame.pixels, size_, size_.width * 4, JpegCompressor::Layout::Words, bottomUp_))
        return fail(Failure::ConvertFailed);
    return writeAll(jpeg_.data(), jpeg_.bytes());
}

bool StreamWriter::writeAll(const uint8_t* data, size_t bytes) {
    switch (out_.write(data, bytes, bytes_)) {
        case StreamOutput::Result::Written:
            return true;
        case StreamOutput::Result::Interrupted:
            return fail(Failure::Interrupted);
        case StreamOutput::Result::Broken:
            break;
    }
    // EPIPE gets here only if the process ignores, blocks or handles SIGPIPE; by default that
    // signal ends it during the write.
    return fail(out_.error() == EPIPE ? Failure::ReaderGone : Failure::WriteFailed, out_.error());
}

bool StreamWriter::fail(Failure failure, int error) {
    // Stored before the atomic failure_, so that a thread that sees the failure also sees its
    // error number.
    error_ = error;
    failure_.store(failure);
    return false;
}

std::string StreamWriter::failureText() const {
    switch (failure_.load()) {
        case Failure::None:
            return {};
        case Failure::ReaderGone:
            return "the reader closed the stream";
        case Failure::WriteFailed:
            return std::string("the stream could not be written: ") + std::strerror(error_);
        case Failure::ConvertFailed:
            return "a picture could not be converted for the stream";
        case Failure::Interrupted:
            return "the reader took no more frames";
        case Failure::SizeChanged:
            return "the camera came back at " + std::to_string(refusedSize_.width) + " x " +
                   std::to_string(refusedSize_.height) + ", not at the stream's size";
    }
    return {};
}

}  // namespace vistrel
