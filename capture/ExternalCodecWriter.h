#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"

struct AVCodecContext;
struct AVDictionary;
struct AVFrame;
struct AVPacket;

namespace vistrel {

// Writes a recording through an external, user-chosen codec: 32-bit pictures, bottom row
// first, into an AVI file at a whole frame rate. One writer per recording, used by the
// capture engine's thread only. Any failure leaves the writer unusable, after which every
// operation refuses.
//
// The codec is the FFmpeg encoder that the options record names (see CompressorCatalog);
// "full frames" are stored as they come, 32-bit rows bottom first. The encoder is opened
// when the first frame arrives, which fixes the stream's format.
class ExternalCodecWriter {
public:
    ExternalCodecWriter();
    // Releases what the writer still holds. A file that already has frames is completed,
    // so that a recording cut short by a failed write keeps what was written.
    virtual ~ExternalCodecWriter();

    ExternalCodecWriter(const ExternalCodecWriter&) = delete;
    ExternalCodecWriter& operator=(const ExternalCodecWriter&) = delete;

    // False when this build cannot write AVI files at all.
    virtual bool ready() const;

    virtual void reset();
    // Refuses once a file is open or frames were written, or when the writer is unusable.
    // Fails (unusable) when the options name no compressor, one this machine lacks, or
    // settings or a frame rate its encoder refuses; then no file is made. Opens the file
    // for writing; the name is a file name as it stands (no FFmpeg protocol prefixes).
    virtual bool open(const std::string& fileName, int frameRate, const CompressorOptions* options, int width,
                      int height);
    // One picture of width x height 32-bit pixels. The out values count what reached the
    // file during this call; an encoder that holds frames back reports 0 for them here.
    virtual bool writeFrame(const uint8_t* pixels, int* samplesWritten, int* bytesWritten);
    // Sound beside the pictures at this rate and channel count, as a second stream: 16-bit PCM,
    // or encoded by the sound encoder that the options name (CompressorCatalog::soundEncoderOf).
    // Before open; reset forgets it.
    void setAudio(int sampleRate, int channels);
    // One chunk of interleaved samples, after the pictures it belongs with.
    virtual bool writeAudio(const int16_t* samples, int32_t byteCount);
    // Drains the encoder, completes the file and resets the writer. Does nothing on an
    // unusable writer or one that never opened a file. A file that never got its header
    // (the encoder failed at the first frame) is removed when the writer lets it go.
    virtual void close();

    // Whether writeFrame can take the camera's own JPEG in place of the pixels.
    virtual bool takesCameraJpegs() const { return false; }
    // The camera's JPEG of the next frame's picture, or nullptr when that frame is no camera
    // picture at its size (a blended repeat, a scaled picture). Valid until that writeFrame.
    virtual void offerCameraJpeg(const std::vector<uint8_t>* jpeg) { (void)jpeg; }

    bool usable() const { return usable_; }
    int32_t frameCount() const { return frameCount_; }
    const std::string& fileName() const { return fileName_; }

protected:
    // What a writer of another container changes; the defaults are the AVI file's.
    virtual const char* muxerName() const { return "avi"; }
    // Whether this writer can record with the options at this size and rate.
    virtual bool accepts(const CompressorOptions* options, int frameRate) const;
    // The sound encoder's FFmpeg name; "": 16-bit PCM.
    virtual std::string soundEncoderName(const CompressorOptions* options) const;
    // The video encoder, opened for the writer's size and rate; nullptr when it cannot be.
    virtual AVCodecContext* openVideoEncoder();
    // The codec an empty file's stream declares (closed before its first frame).
    virtual int idleCodecId() const;
    virtual void addMuxerOptions(AVDictionary** options) const;
    // True for a file that cannot tell a player to leave out the sound encoder's start-up
    // samples (a fragmented MP4 has no edit list): its sound then starts at 0 with them, as in an
    // AVI, and no stream is moved to make room for a time before 0.
    virtual bool soundStartsAtZero() const { return false; }
    // After a complete file is closed: the last step a container needs. False keeps the file
    // as it is and says why on stderr.
    virtual bool finishFile(const std::string& path) {
        (void)path;
        return true;
    }
    // A packet the writer made itself (the encoder's time base: one frame a unit), for the
    // picture being written; counts what reached the file.
    bool writeVideoPacket(const uint8_t* data, int size, bool key, int* samples, int* bytes);
    bool headerWritten() const;
    bool startFile();
    int audioRate() const { return audioRate_; }
    // Lets the file go; `complete`: drains the encoders and writes the trailer first.
    void release(bool complete);

    int32_t frameCount_ = 0;
    // Each packet of pictures an encoder leaves without a length is given one frame's: a muxer
    // that writes lengths (MP4's fragments) then has none to guess.
    bool framesLastOneTick_ = false;
    std::string fileName_;
    bool usable_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;

private:
    struct Output;

    bool startStream(bool forFrames);
    bool writePacket(int* samples, int* bytes);
    void describeAudio();
    bool writeSoundPacket(AVPacket* packet);
    bool sendPicture(AVFrame* frame);
    bool drain(int* samples, int* bytes);

    std::unique_ptr<Output> out_;

protected:
    CompressorOptions options_;
    int frameRate_ = 0;

private:
    int audioRate_ = 0;
    int audioChannels_ = 0;  // 0: no sound
    int64_t audioFrames_ = 0;
};

}  // namespace vistrel
