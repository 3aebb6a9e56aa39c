#pragma once

#include "encoder/Encoder.h"

namespace vistrel {

// MPEG-4 through xvidcore, one library instance per encoding; each frame goes straight into the
// AVI file as a video chunk.
class XvidEncoder : public Encoder {
public:
    struct Preset {
        int motion;
        int vopFlags;
    };

    XvidEncoder() = default;
    ~XvidEncoder() override;

    int start(const std::string& fileName, const EncoderParams& params) override;
    int encodeFrame(const VideoFrame* frame, int* frameSize, int* frameFlags) override;
    int end(int* totalBytes) override;
    void reset() override;

    // 0 below zero or NaN, 6 above one, else quality x 6 truncated.
    static int qualityIndex(float quality);
    static Preset presetFor(int qualityIndex);
    static int colourSpace(int32_t pixelFormat);

protected:
    size_t outputCapacity(int32_t width, int32_t height) const override;

private:
    void* instance_ = nullptr;
};

}  // namespace vistrel
