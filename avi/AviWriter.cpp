#include "avi/AviWriter.h"

#include "app/ByteOrder.h"
#include "avi/RecordingMarker.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vistrel {

int AviWriter::lastError = 0;

namespace {

enum AviError {
    NoError = 0,
    SizeLimit = 1,
    OpenFailed = 2,
    WriteFailed = 4,
    IndexWriteFailed = 5,
    CloseFailed = 6,
    OutOfMemory = 8,
    Unknown = 14,
};

const char* const kErrorTexts[] = {
    "AviWriter - No Error",
    "AviWriter - AVI file size limit reached",
    "AviWriter - Error opening AVI file",
    "AviWriter - Error reading from AVI file",
    "AviWriter - Error writing to AVI file",
    "AviWriter - Error writing index (file may still be useable)",
    "AviWriter - Error closing AVI file",
    "AviWriter - Operation (read/write) not permitted",
    "AviWriter - Out of memory (malloc failed)",
    "AviWriter - Not an AVI file",
    "AviWriter - AVI file has no header list (corrupted?)",
    "AviWriter - AVI file has no MOVI list (corrupted?)",
    "AviWriter - AVI file has no video data",
    "AviWriter - operation needs an index",
    "AviWriter - Unkown Error",
};

constexpr int kMoviListOffset = 2036;  // "LIST" <size> "movi" right before the first chunk
constexpr int kMoviTagOffset = 2044;
constexpr int kVideoHeaderBytes = 220;
constexpr int kAudioHeaderBytes = 328;

// The JUNK chunk needs its own 8-byte header in front of the "LIST movi" header.
static_assert(kAudioHeaderBytes <= kMoviListOffset - 9);

void putTag(uint8_t* p, const char* tag) { std::memcpy(p, tag, 4); }

// Writes every byte of the vectors, resuming after short writes; false on any error.
bool writeAllv(int fd, iovec* iov, int count) {
    while (count > 0) {
        ssize_t n = ::writev(fd, iov, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        size_t left = size_t(n);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t length) {
    iovec iov{const_cast<void*>(data), length};
    return writeAllv(fd, &iov, 1);
}

int32_t microsecondsPerFrame(double framesPerSecond) {
    // Written so that NaN also lands on 0.
    if (!(framesPerSecond >= 0.001)) return 0;
    return int32_t(1000000.0 / framesPerSecond + 0.5);
}

}  // namespace

const char* aviErrorText(int error) {
    if (error < 0 || error > Unknown) error = Unknown;
    return kErrorTexts[error];
}

AviWriter* AviWriter::open(const char* path) {
    auto* writer = new (std::nothrow) AviWriter;
    if (!writer) {
        lastError = OutOfMemory;
        return nullptr;
    }
    // No O_TRUNC: the tail of an older, longer file is cut at close.
    writer->fd_ = ::open(path ? path : "", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (writer->fd_ < 0) {
        lastError = OpenFailed;
        delete writer;
        return nullptr;
    }
    writer->writePosition_ = kHeaderAreaBytes;
    if (!writer->writeProvisionalHeader() || ::lseek(writer->fd_, kHeaderAreaBytes, SEEK_SET) != kHeaderAreaBytes) {
        lastError = WriteFailed;
        delete writer;
        return nullptr;
    }
    writer->marker_ = RecordingMarker::create(path);
    return writer;
}

AviWriter* AviWriter::resume(int fd, int32_t writePosition, const AviIndexEntry* entries, int32_t count) {
    auto* writer = new (std::nothrow) AviWriter;
    const size_t capacity = (size_t(count) / kIndexGrowth + 1) * kIndexGrowth;
    auto* index = static_cast<AviIndexEntry*>(std::malloc(capacity * sizeof(AviIndexEntry)));
    if (!writer || !index || ::lseek(fd, writePosition, SEEK_SET) != writePosition) {
        lastError = writer && index ? WriteFailed : OutOfMemory;
        std::free(index);
        delete writer;
        ::close(fd);
        return nullptr;
    }
    if (count > 0) std::memcpy(index, entries, size_t(count) * sizeof(AviIndexEntry));
    writer->fd_ = fd;
    writer->index_ = index;
    writer->indexCount_ = count;
    writer->indexCapacity_ = int32_t(capacity);
    writer->writePosition_ = writePosition;
    writer->refreshed_ = true;  // the repair writes no provisional header
    for (int32_t i = 0; i < count; ++i) {
        if (std::memcmp(entries[i].chunkId, "01wb", 4) == 0)
            writer->audioByteCount_ += int32_t(entries[i].size);
        else
            ++writer->videoFrameCount_;
    }
    return writer;
}

AviWriter::~AviWriter() {
    if (fd_ >= 0) ::close(fd_);
    std::free(index_);
}

// The header of the chunks so far, without index: what a player needs to read them.
bool AviWriter::writeProvisionalHeader() {
    uint8_t header[kHeaderAreaBytes];
    buildHeader(header, false, true);
    writeLe32(header + kMoviListOffset + 4, uint32_t(writePosition_ - kMoviTagOffset));
    ssize_t written;
    do {
        written = ::pwrite(fd_, header, sizeof header, 0);
    } while (written < 0 && errno == EINTR);
    return written == kHeaderAreaBytes;
}

void AviWriter::refreshIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (refreshed_ && now - lastRefresh_ < kRefreshInterval) return;
    // The chunks reach the disk before the header that counts them: after a power cut the
    // header never claims data that was lost. A refresh that fails costs nothing but
    // freshness; the next one or close tries again.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) return;
    if (!writeProvisionalHeader()) return;
    refreshed_ = true;
    lastRefresh_ = now;
}

void AviWriter::setVideo(int width, int height, double framesPerSecond, const char* fourcc) {
    width_ = width;
    height_ = height;
    framesPerSecond_ = framesPerSecond;
    std::memset(fourcc_, 0, sizeof fourcc_);
    if (fourcc) std::strncpy(fourcc_, fourcc, 4);
    declareFormat();
}

void AviWriter::setAudio(int channels, int sampleRate, int bitsPerSample, int formatTag) {
    audioChannels_ = channels;
    audioSampleRate_ = sampleRate;
    audioBitsPerSample_ = bitsPerSample;
    audioFormatTag_ = formatTag;
    declareFormat();
}

// A declared format reaches the provisional header at once, so that a file cut before its
// first refresh still says what its stream is. Best effort: the first refresh writes it again.
void AviWriter::declareFormat() {
    if (!refreshed_) writeProvisionalHeader();
}

int AviWriter::writeFrame(const void* data, int32_t length, bool keyFrame) {
    if (appendChunk("00db", keyFrame ? kKeyFrameFlag : 0, data, length) != 0) return -1;
    ++videoFrameCount_;
    refreshIfDue();
    return 0;
}

int AviWriter::writeAudio(const void* data, int32_t length) {
    if (appendChunk("01wb", 0, data, length) != 0) return -1;
    audioByteCount_ += length;
    refreshIfDue();
    return 0;
}

bool AviWriter::writeChunkBytes(const char id[4], const void* data, int32_t length) {
    uint8_t header[8];
    putTag(header, id);
    writeLe32(header + 4, uint32_t(length));
    uint8_t pad = 0;
    iovec iov[3] = {{header, 8}, {const_cast<void*>(data), size_t(length)}, {&pad, size_t(length & 1)}};
    return writeAllv(fd_, iov, 3);
}

int AviWriter::appendChunk(const char id[4], uint32_t indexFlags, const void* data, int32_t length) {
    if (length < 0 || (length > 0 && data == nullptr)) {
        lastError = WriteFailed;
        return -1;
    }
    // The chunk with its pad byte, the "idx1" header and the whole index with this entry must
    // all stay under the limit.
    const int64_t end = int64_t(writePosition_) + 8 + length + (length & 1) + 8 + (int64_t(indexCount_) + 1) * 16;
    if (end > kFileSizeLimit) {
        lastError = SizeLimit;
        return -1;
    }
    if (indexCount_ == indexCapacity_) {
        const size_t capacity = size_t(indexCapacity_) + kIndexGrowth;
        auto* grown = static_cast<AviIndexEntry*>(std::realloc(index_, capacity * sizeof(AviIndexEntry)));
        if (!grown) {
            lastError = OutOfMemory;
            return -1;
        }
        index_ = grown;
        indexCapacity_ = int32_t(capacity);
    }
    if (!writeChunkBytes(id, data, length)) {
        // The next chunk overwrites whatever part of this one reached the disk.
        ::lseek(fd_, writePosition_, SEEK_SET);
        lastError = WriteFailed;
        return -1;
    }
    // Recorded only once the chunk is on disk, so a refused chunk leaves no entry behind.
    AviIndexEntry& entry = index_[indexCount_++];
    std::memcpy(entry.chunkId, id, 4);
    entry.flags = indexFlags;
    entry.offset = uint32_t(writePosition_);
    entry.size = uint32_t(length);
    writePosition_ += 8 + length + (length & 1);
    return 0;
}

int AviWriter::buildHeader(uint8_t* h, bool hasIndex, bool provisional) const {
    std::memset(h, 0, kHeaderAreaBytes);
    const int32_t usPerFrame = microsecondsPerFrame(framesPerSecond_);
    // The stream count follows the stream lists actually written. A provisional header keeps
    // a declared audio format even before its first chunk, so a repair can still learn it.
    const bool withAudio = audioChannels_ != 0 && (audioByteCount_ != 0 || provisional);
    const int headerBytes = withAudio ? kAudioHeaderBytes : kVideoHeaderBytes;

    putTag(h + 0, "RIFF");
    writeLe32(h + 4, uint32_t(writePosition_ - 8));
    putTag(h + 8, "AVI ");
    putTag(h + 12, "LIST");
    writeLe32(h + 16, uint32_t(headerBytes - 20));
    putTag(h + 20, "hdrl");

    putTag(h + 24, "avih");
    writeLe32(h + 28, 56);
    writeLe32(h + 32, uint32_t(usPerFrame));
    writeLe32(h + 36, 10000000);
    writeLe32(h + 44, hasIndex ? (kHasIndex | kWasCaptureFile) : kWasCaptureFile);
    writeLe32(h + 48, uint32_t(videoFrameCount_));
    writeLe32(h + 56, withAudio ? 2 : 1);
    writeLe32(h + 64, uint32_t(width_));
    writeLe32(h + 68, uint32_t(height_));

    putTag(h + 88, "LIST");
    writeLe32(h + 92, 124);
    putTag(h + 96, "strl");
    putTag(h + 100, "strh");
    writeLe32(h + 104, 64);
    putTag(h + 108, "vids");
    std::memcpy(h + 112, fourcc_, 4);
    writeLe32(h + 128, uint32_t(usPerFrame));
    writeLe32(h + 132, 1000000);
    writeLe32(h + 140, uint32_t(videoFrameCount_));
    writeLe32(h + 148, 0xFFFFFFFFu);
    putTag(h + 172, "strf");
    writeLe32(h + 176, 40);
    writeLe32(h + 180, 40);
    writeLe32(h + 184, uint32_t(width_));
    writeLe32(h + 188, uint32_t(height_));
    writeLe16(h + 192, 1);
    writeLe16(h + 194, 24);
    std::memcpy(h + 196, fourcc_, 4);
    writeLe32(h + 200, uint32_t(int64_t(width_) * height_));

    if (withAudio) {
        int64_t sampleSize = int64_t((audioBitsPerSample_ + 7) / 8) * audioChannels_;
        if (sampleSize == 0) sampleSize = 1;
        putTag(h + 220, "LIST");
        writeLe32(h + 224, 100);
        putTag(h + 228, "strl");
        putTag(h + 232, "strh");
        writeLe32(h + 236, 64);
        putTag(h + 240, "auds");
        writeLe32(h + 260, uint32_t(sampleSize));
        writeLe32(h + 264, uint32_t(audioSampleRate_ * sampleSize));
        writeLe32(h + 272, uint32_t(audioByteCount_ / sampleSize));
        writeLe32(h + 280, 0xFFFFFFFFu);
        writeLe32(h + 284, uint32_t(sampleSize));
        putTag(h + 304, "strf");
        writeLe32(h + 308, 16);
        writeLe16(h + 312, uint16_t(audioFormatTag_));
        writeLe16(h + 314, uint16_t(audioChannels_));
        writeLe32(h + 316, uint32_t(audioSampleRate_));
        writeLe32(h + 320, uint32_t(audioSampleRate_ * sampleSize));
        writeLe16(h + 324, uint16_t(sampleSize));
        writeLe16(h + 326, uint16_t(audioBitsPerSample_));
    }

    putTag(h + headerBytes, "JUNK");
    writeLe32(h + headerBytes + 4, uint32_t(kMoviListOffset - 8 - headerBytes));
    putTag(h + kMoviListOffset, "LIST");
    putTag(h + kMoviTagOffset, "movi");
    return headerBytes;
}

bool AviWriter::closeOutputFile() {
    bool ok = true;
    const int32_t moviSize = writePosition_ - kMoviTagOffset;

    const int32_t indexBytes = indexCount_ * int32_t(sizeof(AviIndexEntry));
    bool hasIndex = writeChunkBytes("idx1", index_, indexBytes);
    if (hasIndex) {
        writePosition_ += 8 + indexBytes;
    } else {
        ::lseek(fd_, writePosition_, SEEK_SET);
        lastError = IndexWriteFailed;
        ok = false;
    }

    uint8_t header[kHeaderAreaBytes];
    buildHeader(header, hasIndex, false);
    writeLe32(header + kMoviListOffset + 4, uint32_t(moviSize));

    if (::lseek(fd_, 0, SEEK_SET) != 0 || !writeAll(fd_, header, sizeof header) ||
        ::ftruncate(fd_, writePosition_) != 0) {
        lastError = CloseFailed;
        ok = false;
    }
    // On disk before the marker goes, so that a power cut never leaves a stale header unmarked.
    ::fdatasync(fd_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        lastError = CloseFailed;
        ok = false;
    }
    // Whatever the outcome, the file is as final as this close can make it.
    if (marker_) marker_->remove();
    return ok;
}

int AviWriter::close() {
    const bool ok = closeOutputFile();
    delete this;
    return ok ? 0 : -1;
}

}  // namespace vistrel
