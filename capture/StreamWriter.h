#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/JpegCompressor.h"
#include "capture/FrameSink.h"
#include "capture/StreamOutput.h"
#include "capture/YuvConverter.h"

namespace vistrel {

enum class StreamFormat {
    Y4m,    // YUV4MPEG2, 4:2:0: a header line, then "FRAME" and the planes per frame
    Mjpeg,  // one JPEG after the other
};

// The recording's frames as a picture stream on a file descriptor (standard output), for
// other programs: ffmpeg, v4l2loopback through ffmpeg, players. In MJPEG the camera's own
// JPEG goes on untouched wherever it is the frame; every other frame is compressed here.
// begin on the engine thread, write on the feeder's writer thread (which also sends the y4m
// header, before the first frame), interrupt and the counters from any thread.
class StreamWriter : public FrameSink {
public:
    // Why the stream ended before its recording did.
    enum class Failure {
        None,
        ReaderGone,  // the reading end was closed (EPIPE)
        WriteFailed,
        ConvertFailed,
        Interrupted,  // the reader took nothing more at the end, and the last frame was cut short
        SizeChanged,  // the camera came back at another size than the stream announced
    };

    StreamWriter(int fd, StreamFormat format);

    bool begin(PictureSize size, int fps, bool bottomUp) override;
    bool wantsCameraJpeg() const override { return format_ == StreamFormat::Mjpeg; }
    bool write(const SinkFrame& frame) override;
    void interrupt() override { out_.interrupt(); }
    // The reader sees the stream's end once the descriptor's owner closes it.
    void end() override { out_.release(); }

    int64_t framesWritten() const { return frames_.load(); }
    int64_t bytesWritten() const { return bytes_.load(); }
    // Frames that were the camera's own JPEG, passed on untouched.
    int64_t jpegsPassedOn() const { return passedOn_.load(); }
    Failure failure() const { return failure_.load(); }
    // The failure in words for a message ("" when none).
    std::string failureText() const;

    // The YUV4MPEG2 header for pictures of `size` at `fps`.
    static std::string y4mHeader(PictureSize size, int fps);

private:
    bool writeY4m(const SinkFrame& frame);
    bool writeJpeg(const SinkFrame& frame);
    // Writes every byte, waiting while the reader is slow; false when the stream is broken or
    // the writer was let go.
    bool writeAll(const uint8_t* data, size_t bytes);
    bool fail(Failure failure, int error = 0);

    StreamOutput out_;
    const StreamFormat format_;
    PictureSize size_;
    int fps_ = 0;
    bool bottomUp_ = false;
    bool begun_ = false;       // the stream's size is set
    bool headerSent_ = false;  // the y4m header is out
    YuvConverter yuv_;
    JpegCompressor jpeg_;
    std::vector<uint8_t> frame_;  // "FRAME\n" and the planes of one y4m frame

    std::atomic<int64_t> frames_{0};
    std::atomic<int64_t> bytes_{0};
    std::atomic<int64_t> passedOn_{0};
    std::atomic<Failure> failure_{Failure::None};
    int error_ = 0;  // the system's error number of a failed write; read after the recording
    PictureSize refusedSize_;
};

}  // namespace vistrel
