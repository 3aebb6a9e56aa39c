#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace vistrel {

// One 16-byte "idx1" entry, kept in memory exactly as it goes to disk (little-endian host).
struct AviIndexEntry {
    char chunkId[4];
    uint32_t flags;
    uint32_t offset;  // absolute file offset of the chunk header
    uint32_t size;    // payload length before the pad byte
};
static_assert(sizeof(AviIndexEntry) == 16);

class RecordingMarker;

// Writes one AVI file front to back: a 2048-byte header area, the frames as "movi" chunks as
// they arrive, and at close the "idx1" index and the final header.
// While the file grows, the header area holds a provisional header (no index, the sizes and
// counts of the last refresh), refreshed at the first chunk and then about once a second after
// the chunks before it are on disk: a file cut at any moment plays up to its last refresh, and
// AviRepair makes it whole. A marker beside the file (RecordingMarker) says it is still open.
// Results are 0 or -1; a failure leaves its number in AviWriter::lastError.
class AviWriter {
public:
    static constexpr int kHeaderAreaBytes = 2048;
    static constexpr int64_t kFileSizeLimit = 2000000000;
    static constexpr int kIndexGrowth = 4096;
    static constexpr std::chrono::milliseconds kRefreshInterval{1000};
    // avih flags: the file has an "idx1" index; the file was written by a capture program.
    static constexpr uint32_t kHasIndex = 0x10;
    static constexpr uint32_t kWasCaptureFile = 0x10000;
    // idx1 flag of a chunk that decodes on its own.
    static constexpr uint32_t kKeyFrameFlag = 0x10;

    // Number of the last failure of any writer; never reset by a success.
    static int lastError;

    static AviWriter* open(const char* path);
    // Continues a file whose chunks (described by `entries`, in file order) end at
    // `writePosition`, so that close() finishes it exactly as a normal recording: the repair's
    // way to the final index and header. Takes the descriptor; no marker, nothing written yet.
    static AviWriter* resume(int fd, int32_t writePosition, const AviIndexEntry* entries, int32_t count);

    // Both also put the declared format into the provisional header until the first refresh.
    void setVideo(int width, int height, double framesPerSecond, const char* fourcc);
    // The encoder always declares audio; with 0 channels the file gets no audio stream.
    void setAudio(int channels, int sampleRate, int bitsPerSample, int formatTag);

    // keyFrame: the frame decodes on its own (the encoder says so); only those are flagged as
    // key frames in the index, so players that seek by the index land on whole pictures.
    int writeFrame(const void* data, int32_t length, bool keyFrame = true);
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
    int buildHeader(uint8_t* header, bool hasIndex, bool provisional) const;
    bool writeProvisionalHeader();
    void refreshIfDue();
    void declareFormat();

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
    std::chrono::steady_clock::time_point lastRefresh_{};
    bool refreshed_ = false;
    std::unique_ptr<RecordingMarker> marker_;
};

// Text of a last-error number; numbers outside the table give the "Unkown Error" text.
const char* aviErrorText(int error);

}  // namespace vistrel
