#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/ContainerEncoders.h"
#include "capture/ExternalCodecWriter.h"

namespace vistrel {

class RecordingMarker;

// Writes a recording as an MP4 or Matroska file through libavformat: H.264, HEVC or AV1 at the
// quality step's constant quality and a key frame every second, or (Matroska) the camera's own
// JPEGs as they came; the sound as AAC (MP4) or Opus (Matroska; 16-bit PCM at a rate Opus does
// not take). Built so that a cut file keeps all but about its last second: the MP4 is written
// in fragments of a key frame's second, the Matroska file in clusters of a second, and a
// hidden marker lies beside the file until it is whole. At a normal close the fragmented MP4
// is rewritten plain, its index at the front. Engine thread only, like its base.
class ContainerWriter : public ExternalCodecWriter {
public:
    // `encoder`: an index of ContainerEncoders::all(); `qualityStep` 0 to 6.
    ContainerWriter(int32_t fileType, int encoder, int qualityStep);
    ~ContainerWriter() override;

    bool ready() const override { return true; }
    // The options record is the AVI path's and is not used.
    bool open(const std::string& fileName, int frameRate, const CompressorOptions* options, int width,
              int height) override;
    bool writeFrame(const uint8_t* pixels, int* samplesWritten, int* bytesWritten) override;
    void close() override;

    bool takesCameraJpegs() const override { return encoder_ && encoder_->cameraJpegs; }
    void offerCameraJpeg(const std::vector<uint8_t>* jpeg) override { cameraJpeg_ = jpeg; }

protected:
    const char* muxerName() const override { return fileType_.muxer; }
    bool accepts(const CompressorOptions* options, int frameRate) const override;
    std::string soundEncoderName(const CompressorOptions* options) const override;
    AVCodecContext* openVideoEncoder() override;
    int idleCodecId() const override;
    void addMuxerOptions(AVDictionary** options) const override;
    bool soundStartsAtZero() const override { return fileType_.choice == kFileTypeMp4; }
    bool finishFile(const std::string& path) override;

private:
    AVCodecContext* openDeviceEncoder();
    void describePictures(AVCodecContext* context) const;
    void settleMarker(const std::string& path);

    const FileTypeEntry& fileType_;
    const ContainerEncoder* encoder_ = nullptr;
    int qualityStep_ = 4;
    const std::vector<uint8_t>* cameraJpeg_ = nullptr;
    std::unique_ptr<RecordingMarker> marker_;
    bool finished_ = false;
};

// The writer for the external path of a recording with these settings: an MP4 or Matroska
// file's, else the AVI file's through the chosen FFmpeg encoder.
std::unique_ptr<ExternalCodecWriter> makeRecordingWriter(const AppSettings& settings);

}  // namespace vistrel
