#pragma once

#include "encoder/EncoderParams.h"
#include "encoder/VideoFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vistrel {

class AviWriter;

// What every codec behind InternalEncoder shares: the argument checks, the AVI file, the output
// buffer and the byte count. Results are EncoderResult codes; nothing throws.
class Encoder {
public:
    virtual ~Encoder() = 0;

    virtual int start(const std::string& fileName, const EncoderParams& params);
    // The base runs the checks every codec needs first and encodes nothing.
    virtual int encodeFrame(const VideoFrame* frame, int* frameSize, int* frameFlags);
    // One chunk of the sound recorded beside the pictures, in the format start declared.
    virtual int encodeAudio(const void* samples, int32_t byteCount, int32_t* totalAudioBytes);
    virtual int end(int* totalBytes);
    // Back to idle; a file already created is always finalised.
    virtual void reset();

    bool encoding() const { return encoding_; }

protected:
    Encoder() = default;
    // Bytes the codec may need for one encoded picture of this size.
    virtual size_t outputCapacity(int32_t width, int32_t height) const;

    std::unique_ptr<uint8_t[]> outputBuffer_;
    int32_t totalBytes_ = 0;
    EncoderParams params_{};
    std::string fileName_;
    AviWriter* writer_ = nullptr;
    bool encoding_ = false;

private:
    void closeWriter();
};

}  // namespace vistrel
