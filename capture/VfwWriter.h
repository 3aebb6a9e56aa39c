#pragma once

#include <cstdint>
#include <string>

namespace vistrel {

struct CompressorOptions;

// Writes a recording through an external, user-chosen codec: 32-bit pictures, bottom row
// first. One writer per recording, used by the capture engine's thread only. Any failure
// leaves the writer unusable, after which every operation refuses.
//
// This build has no codec backend yet: a fresh writer reports that it is not ready and
// creates no file. The operations are virtual so that a backend can take their place.
class VfwWriter {
public:
    VfwWriter();
    virtual ~VfwWriter() = default;  // does not close an open file

    VfwWriter(const VfwWriter&) = delete;
    VfwWriter& operator=(const VfwWriter&) = delete;

    // False when no codec layer is there to write through.
    virtual bool ready() const;

    virtual void reset();
    virtual bool open(const std::string& fileName, int frameRate, const CompressorOptions* options, int width,
                      int height);
    virtual bool writeFrame(const uint8_t* pixels, int* samplesWritten, int* bytesWritten);
    virtual void close();

    bool usable() const { return usable_; }
    int32_t frameCount() const { return frameCount_; }
    const std::string& fileName() const { return fileName_; }

protected:
    int32_t frameCount_ = 0;
    std::string fileName_;
    bool usable_ = true;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace vistrel
