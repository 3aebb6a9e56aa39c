#pragma once

#include <cstdint>

namespace vistrel {

// One 16-byte "idx1" entry, kept in memory exactly as it goes to disk (little-endian host).
struct AviIndexEntry {
    char chunkId[4];
    uint32_t flags;
    uint32_t offset;  // absolute file offset of the chunk header
    uint32_t size;    // payload length before the pad byte
};
static_assert(sizeof(AviIndexEntry) == 16);

// Writes one AVI file front to back: a reserved 2048-byte header area, the frames as "movi"
// chunks as they arrive, and at close the "idx1" index and the real header.
// Results are 0 or -1; a failure leaves its number in AviWriter::lastError.
class AviWriter {
public:
    static constexpr int kHeaderAreaBytes = 2048;
    static constexpr int64_t kFileSizeLimit = 2000000000;
    static constexpr int kIndexGrowth = 4096;

    // Number of the last failure of any writer; never reset by a success.
    static int lastError;

    static AviWriter* open(const char* path);

    void setVideo(int width, int height, double framesPerSecond, const char* fourcc);
    void setAudio(int channels, int sampleRate, int bitsPerSample, int formatTag);

    int writeFrame(const void* data, int32_t length);
    int writeAudio(const void* data, int32_t length);
    int32_t audioBytes() const { return audioByteCount_; }

    // Finalises the file and deletes the writer, whatever the result.
    int close();

    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

private:
    friend struct AviWriterTestAccess;

    AviWriter() = default;
    ~AviWriter();

    int appendChunk(const char id[4], uint32_t indexFlags, const void* data, int32_t length);
    bool writeChunkBytes(const char id[4], const void* data, int32_t length);
    bool closeOutputFile();
    int buildHeader(uint8_t* header, bool hasIndex) const;

    int fd_ = -1;
    int32_t width_ = 0;
    int32_t height_ = 0;
    double framesPerSecond_ = 0.0;
    char fourcc_[5] = {};
    int32_t videoFrameCount_ = 0;
    int32_t audioFormatTag_ = 0;
    int32_t audioChannels_ = 0;
    int32_t audioSampleRate_ = 0;
    int32_t audioBitsPerSample_ = 0;
    int32_t audioByteCount_ = 0;
    int32_t writePosition_ = 0;
    int32_t indexCount_ = 0;
    int32_t indexCapacity_ = 0;
    AviIndexEntry* index_ = nullptr;
};

// Text of a last-error number; numbers outside the table give the "Unkown Error" text.
const char* aviErrorText(int error);

}  // namespace vistrel
