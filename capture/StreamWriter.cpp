#include "capture/StreamWriter.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vistrel {

namespace {

constexpr char kFrameLine[] = "FRAME\n";
constexpr size_t kFrameLineBytes = sizeof kFrameLine - 1;

}  // namespace

StreamWriter::StreamWriter(int fd, StreamFormat format) : fd_(fd), format_(format) {}

std::string StreamWriter::y4mHeader(PictureSize size, int fps) {
    char header[128];
    std::snprintf(header, sizeof header,
                  "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n", size.width,
                  size.height, fps);
    return header;
}

// A recording that goes on after the camera returned begins again: the stream keeps the header
// it sent and goes on only at the size that header announced.
bool StreamWriter::begin(PictureSize size, int fps, bool bottomUp) {
    bottomUp_ = bottomUp;
    if (begun_) return size == size_;
    size_ = size;
    begun_ = true;
    if (format_ == StreamFormat::Mjpeg) return true;
    frame_.assign(kFrameLineBytes + YuvConverter::planarBytes(size), 0);
    std::memcpy(frame_.data(), kFrameLine, kFrameLineBytes);
    const std::string header = y4mHeader(size, fps);
    return writeAll(reinterpret_cast<const uint8_t*>(header.data()), header.size());
}

bool StreamWriter::write(const SinkFrame& frame) {
    if (failure_.load() != Failure::None) return false;
    if (!(format_ == StreamFormat::Y4m ? writeY4m(frame) : writeJpeg(frame))) return false;
    frames_.fetch_add(1);
    return true;
}

bool StreamWriter::writeY4m(const SinkFrame& frame) {
    if (!yuv_.convert(frame.pixels, size_, bottomUp_, frame_.data() + kFrameLineBytes))
        return fail(Failure::ConvertFailed);
    return writeAll(frame_.data(), frame_.size());
}

bool StreamWriter::writeJpeg(const SinkFrame& frame) {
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
    while (bytes > 0) {
        const ssize_t written = ::write(fd_, data, bytes);
        if (written > 0) {
            data += written;
            bytes -= static_cast<size_t>(written);
            bytes_.fetch_add(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor left non-blocking by whoever made it: wait for the reader instead.
            pollfd writable{fd_, POLLOUT, 0};
            ::poll(&writable, 1, -1);
            continue;
        }
        const int error = written < 0 ? errno : EIO;
        return fail(error == EPIPE ? Failure::ReaderGone : Failure::WriteFailed, error);
    }
    return true;
}

bool StreamWriter::fail(Failure failure, int error) {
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
    }
    return {};
}

}  // namespace vistrel
