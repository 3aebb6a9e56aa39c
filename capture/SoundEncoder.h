#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace vistrel {

// The external path's sound in a compressed form: an FFmpeg audio encoder that the user named
// in the compressor's options (MP3 through libmp3lame, AAC, ...). 16-bit interleaved samples
// go in, in chunks of any size; the encoder's packets come out in its own frame size, with
// times in samples. Engine thread only.
class SoundEncoder {
public:
    // A packet whose times count samples; false stops the encoding.
    using Sink = std::function<bool(AVPacket* packet)>;

    SoundEncoder() = default;
    ~SoundEncoder();
    SoundEncoder(const SoundEncoder&) = delete;
    SoundEncoder& operator=(const SoundEncoder&) = delete;

    // True when `name` is an audio encoder of this machine whose sound a file of that FFmpeg
    // muxer can hold; else false with the reason.
    static bool available(const std::string& name, std::string* error, const char* muxer = "avi");

    bool open(const std::string& name, int sampleRate, int channels, std::string* error, const char* muxer = "avi");
    // The stream's description for the file's header, after open.
    bool describe(AVCodecParameters* parameters) const;
    bool write(const int16_t* samples, int frames, const Sink& sink);
    // The last part frame (padded with silence where the encoder takes whole frames only),
    // then whatever the encoder still holds.
    bool finish(const Sink& sink);
    // The samples a decoder plays before the first one given (the encoder's start-up); the
    // first packet's time is that many samples before 0.
    int startupSamples() const;

private:
    bool encodeFrame(const int16_t* samples, int frames, const Sink& sink);
    bool drain(const Sink& sink);

    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int channels_ = 0;
    int frameSize_ = 0;
    int64_t next_ = 0;  // the next frame's first sample
    // A decoder plays the encoder's start-up samples first, and an AVI file cannot tell it to
    // leave them out: as many of the first samples are left out instead, to keep the sync.
    int skip_ = 0;
    std::vector<int16_t> waiting_;  // less than a frame, interleaved
};

}  // namespace vistrel
