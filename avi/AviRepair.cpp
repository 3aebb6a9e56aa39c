/*
 * Rebuilds the end of an interrupted recording in a locked copy beside it, then renames the copy
 * over the original. Control runs from the marker claim to a check of the leading bytes, where MP4
 * and Matroska branch off to ContainerRemux. For AVI, the fixed header fills HeaderFacts and the
 * chunk walk fills Walk; these two decide whether the file is already whole, how much to copy and
 * what index AviWriter::resume() starts with. The original is opened read-only, so until the
 * rename every way out leaves it as it was. The layout tests mirror AviWriter::buildHeader(), and
 * the two must change together.
 */
#include "avi/AviRepair.h"

#include "app/ByteOrder.h"
#include "avi/AviWriter.h"
#include "avi/ContainerRemux.h"
#include "avi/RecordingMarker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vistrel {

namespace {

using Outcome = AviRepair::Outcome;
using Result = AviRepair::Result;

constexpr int kHeaderBytes = AviWriter::kHeaderAreaBytes;
// The "LIST" tag sits at 2036, its size at 2040 and "movi" at 2044. The stored size counts from
// the "movi" tag, not from the first chunk.
constexpr int kMoviListOffset = 2036;
constexpr int kMoviTagOffset = 2044;
// Enough of a video chunk's start to find the picture's start code behind the stream headers
// that XviD puts in front of a key frame.
constexpr size_t kProbeBytes = 256;

bool hasTag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

Result refused(const std::string& why) { return {Outcome::Refused, 0, 0, why}; }
Result cancelled() { return {Outcome::Cancelled, 0, 0, "stopped before it was done"}; }
// Reads errno when called, so call it before any cleanup that could change errno.
Result failed(const std::string& what) { return {Outcome::Failed, 0, 0, what + ": " + std::strerror(errno)}; }

// A descriptor closed on every way out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int out = fd;
        fd = -1;
        return out;
    }
};

// Returns false at end of file as well as on an error, so callers clamp the length to the file
// size first.
bool readAt(int fd, void* data, size_t length, off_t offset) {
    auto* out = static_cast<uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::pread(fd, out, length, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        length -= size_t(n);
        offset += n;
    }
    return true;
}

// What the header of one of our files says: the fixed layout of the writer, with a video
// stream list and optionally an audio stream list.
struct HeaderFacts {
    int32_t width = 0, height = 0, microsecondsPerFrame = 0;
    char fourcc[5] = {};
    // With no audio list the channel count stays 0, which makes the writer leave the audio stream
    // out of the new header too.
    int32_t audioChannels = 0, audioRate = 44100, audioBits = 16, audioTag = 0;
    uint32_t flags = 0, riffSize = 0, moviSize = 0;
};

// Empty when the header is ours, otherwise why not.
std::string readHeader(const uint8_t* h, HeaderFacts& facts) {
    if (!hasTag(h, "RIFF") || !hasTag(h + 8, "AVI ")) return "not an AVI file";
    const uint32_t headerList = readLe32(h + 16);
    const int headerLength = int(headerList) + 20;
    // The list size must be 200 (video, 220 header bytes) or 308 (with audio, 328 header bytes).
    // That test comes before the JUNK tests, so headerLength is known to lie inside the buffer
    // when it is used as an offset. For 220 the JUNK size must be 2036 - 8 - 220 = 1808, for 328
    // it is 1700.
    const bool ours = hasTag(h + 12, "LIST") && hasTag(h + 20, "hdrl") && hasTag(h + 24, "avih") &&
                      readLe32(h + 28) == 56 && (headerList == 200 || headerList == 308) && hasTag(h + 88, "LIST") &&
                      readLe32(h + 92) == 124 && hasTag(h + 96, "strl") && hasTag(h + 100, "strh") &&
                      hasTag(h + 108, "vids") && hasTag(h + 172, "strf") && hasTag(h + headerLength, "JUNK") &&
                      readLe32(h + headerLength + 4) == uint32_t(kMoviListOffset - 8 - headerLength) &&
                      hasTag(h + kMoviListOffset, "LIST") && hasTag(h + kMoviTagOffset, "movi");
    if (!ours) return "an AVI file, but not a Vistrel recording (only those can be repaired)";
    if (headerList == 308 && !(hasTag(h + 220, "LIST") && hasTag(h + 240, "auds") && hasTag(h + 304, "strf")))
        return "an AVI file, but not a Vistrel recording (only those can be repaired)";

    facts.riffSize = readLe32(h + 4);
    facts.microsecondsPerFrame = int32_t(readLe32(h + 32));
    facts.flags = readLe32(h + 44);
    facts.width = int32_t(readLe32(h + 64));
    facts.height = int32_t(readLe32(h + 68));
    std::memcpy(facts.fourcc, h + 112, 4);
    // After a crash the two sizes describe an earlier state of the file. They serve just to
    // recognise a finished file; the extent to keep comes from the chunk walk.
    facts.moviSize = readLe32(h + kMoviListOffset + 4);
    if (headerList == 308) {
        facts.audioTag = readLe16(h + 312);
        facts.audioChannels = readLe16(h + 314);
        facts.audioRate = int32_t(readLe32(h + 316));
        facts.audioBits = readLe16(h + 326);
    }
    return {};
}

// An MPEG-4 picture is key when its VOP start code (00 00 01 B6) is followed by coding type 0.
// A stream of another codec cannot be told apart: its frames stay flagged as key, as written.
bool isKeyFrame(const HeaderFacts& facts, const uint8_t* data, size_t length) {
    if (std::memcmp(facts.fourcc, "xvid", 4) != 0) return true;
    // The bound leaves room for the byte after the start code, whose top two bits are the coding
    // type: 0x10 gives 0 and is key, 0x50 gives 1 and is not. A picture with no start code in the
    // probed bytes counts as not key.
    for (size_t i = 0; i + 4 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) return (data[i + 4] >> 6) == 0;
    }
    return false;
}

struct Walk {
    std::vector<AviIndexEntry> entries;
    int64_t end = kHeaderBytes;  // after the last whole chunk
    bool foundIndex = false;     // stopped at an "idx1" chunk
    uint32_t indexSize = 0;
};

// The chunks from the start of "movi" up to the first one that is torn or not ours.
bool walkChunks(int fd, int64_t fileSize, const HeaderFacts& facts, Walk& walk) {
    uint8_t buffer[8 + kProbeBytes];
    // Fewer than 8 bytes left cannot hold a chunk header, so they count as torn. False is returned
    // for a failed read alone; a torn or foreign chunk is a normal end of the walk.
    for (int64_t pos = kHeaderBytes; pos + 8 <= fileSize;) {
        // At least 8 by the loop condition, so the later want - 8 cannot wrap.
        const size_t want = size_t(std::min<int64_t>(int64_t(sizeof buffer), fileSize - pos));
        if (!readAt(fd, buffer, want, pos)) return false;
        const uint32_t size = readLe32(buffer + 4);
        if (hasTag(buffer, "idx1")) {
            walk.foundIndex = true;
            walk.indexSize = size;
            return true;
        }
        const bool video = hasTag(buffer, "00db");
        if (!video && !hasTag(buffer, "01wb")) return true;
        // Chunks are padded to an even length: a size of 5 takes 8 + 5 + 1 = 14 bytes. The sum is
        // made in 64 bits, so a garbage size near 4 GB fails the test below instead of wrapping
        // round.
        const int64_t next = pos + 8 + int64_t(size) + (size & 1);
        // A chunk past the writer's own limit cannot be ours either.
        if (next > fileSize || next + 8 + int64_t(walk.entries.size() + 1) * 16 > AviWriter::kFileSizeLimit)
            return true;
        AviIndexEntry entry{};
        std::memcpy(entry.chunkId, buffer, 4);
        // The probe may reach into the following chunk. Limiting it to this chunk's size keeps a
        // start code found there from deciding this frame's flag.
        entry.flags =
            video && isKeyFrame(facts, buffer + 8, std::min<size_t>(size, want - 8)) ? AviWriter::kKeyFrameFlag : 0;
        entry.offset = uint32_t(pos);
        entry.size = size;
        walk.entries.push_back(entry);
        walk.end = pos = next;
    }
    return true;
}

// All of these must agree, since a close cut short can leave the index written and the header
// stale. For two chunks ending at 2264, the movi size is 220, the index 32 bytes, the file 2264 +
// 8 + 32 = 2304 and the RIFF size 2296.
bool alreadyWhole(const HeaderFacts& facts, const Walk& walk, int64_t fileSize) {
    return walk.foundIndex && (facts.flags & AviWriter::kHasIndex) &&
           walk.end == kMoviTagOffset + int64_t(facts.moviSize) &&
           walk.indexSize == walk.entries.size() * sizeof(AviIndexEntry) &&
           walk.end + 8 + int64_t(walk.indexSize) == fileSize && int64_t(facts.riffSize) + 8 == fileSize;
}

// How much is copied between two progress reports.
constexpr int64_t kProgressStep = 16 << 20;

enum class Copy { Done, Failed, Stopped };

// Copies the first `length` bytes. Both positions are kept here and not in the descriptors, so the
// writer has to seek before it appends.
Copy copyPrefix(int from, int to, int64_t length, const AviRepair::Progress& progress) {
    loff_t in = 0, out = 0;
    // An empty callback means nobody can stop the copy. The first call, at 0 bytes, allows a stop
    // before anything is written.
    auto goOn = [&] { return !progress || progress(in, length); };
    if (!goOn()) return Copy::Stopped;
    while (in < length) {
        const size_t step = size_t(std::min<int64_t>(length - in, kProgressStep));
        const ssize_t n = ::copy_file_range(from, &in, to, &out, step, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) {
            if (!goOn()) return Copy::Stopped;
            continue;
        }
        // The source ended before `length`, so it has shrunk since it was measured.
        if (n == 0) return Copy::Failed;
        // These errors mean the kernel cannot copy between the two files; others are real
        // failures. The fallback goes on from `in`, so bytes already copied are kept.
        if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) return Copy::Failed;
        // No kernel copy between these files: plain reads and writes.
        std::vector<uint8_t> block(1 << 20);
        int64_t sinceReport = 0;
        while (in < length) {
            const size_t chunk = size_t(std::min<int64_t>(int64_t(block.size()), length - in));
            if (!readAt(from, block.data(), chunk, in)) return Copy::Failed;
            if (::pwrite(to, block.data(), chunk, out) != ssize_t(chunk)) return Copy::Failed;
            in += loff_t(chunk);
            out += loff_t(chunk);
            sinceReport += int64_t(chunk);
            // Reports come after 16 blocks of 1 MiB and once more at the end: a 20 MiB copy
            // reports at 16 and at 20.
            if (sinceReport >= kProgressStep || in == length) {
                sinceReport = 0;
                if (!goOn()) return Copy::Stopped;
            }
        }
    }
    return Copy::Done;
}

constexpr const char kCopyTag[] = ".repair-";
// Without the terminating zero: 8 characters.
constexpr size_t kCopyTagLength = sizeof kCopyTag - 1;
constexpr size_t kCopyRandomLength = 6;  // mkostemp's XXXXXX

}  // namespace

// "dir/x.avi" becomes "dir/.x.avi.repair-XXXXXX". Staying in the same directory keeps the final
// rename within one file system. isCopyName() recognises this form, so change both together.
std::string AviRepair::copyPattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + kCopyTag + std::string(kCopyRandomLength, 'X');
}

namespace {

bool isCopyName(const std::string& name) {
    const size_t tail = kCopyTagLength + kCopyRandomLength;
    // The last 14 characters must be the tag and 6 more, whatever those are, with at least one
    // character between the leading dot and the tag.
    return name.size() > 1 + tail && name[0] == '.' && name.compare(name.size() - tail, kCopyTagLength, kCopyTag) == 0;
}

Result repairFile(const std::string& path, const AviRepair::Progress& progress);

// An MP4 or Matroska recording cut short: its whole packets copied into a new file of the same
// kind, which replaces it.
Result repairContainer(const std::string& path, ContainerRemux::Kind kind, int64_t fileSize,
                       const AviRepair::Progress& progress) {
    using Done = ContainerRemux::Result::Outcome;
    // Checked before rewriting, so a finished recording is not copied again.
    if (ContainerRemux::isWhole(path, kind)) return {Outcome::AlreadyWhole, ContainerRemux::countFrames(path), 0, {}};
    if (progress && !progress(0, fileSize)) return cancelled();
    const ContainerRemux::Result copied = ContainerRemux::rewrite(path, kind, progress);
    switch (copied.outcome) {
        case Done::Done:
            // The rewritten file may keep more bytes than the damaged one had; the cut is then
            // reported as 0.
            return {Outcome::Repaired, copied.frames, std::max<int64_t>(0, fileSize - copied.bytesKept), {}};
        case Done::Unreadable:
            return refused(copied.message);
        case Done::Stopped:
            return cancelled();
        case Done::Failed:
            break;
    }
    // The remuxer's own message is used here, not errno.
    return {Outcome::Failed, 0, 0, copied.message};
}

}  // namespace

Result AviRepair::repair(const std::string& path, RecordingMarker* heldMarker, const Progress& progress) {
    std::unique_ptr<RecordingMarker> claimed;
    if (!heldMarker) {
        // `claimed` lives to the end of this function, so the marker object outlasts the whole
        // repair.
        if (!RecordingMarker::claim(path, claimed)) return refused("it is still being recorded");
        heldMarker = claimed.get();
    }
    Result result = repairFile(path, progress);
    // After a refusal, failure or cancellation the marker is not removed, so the recording remains
    // marked as unfinished.
    if (heldMarker && (result.outcome == Outcome::Repaired || result.outcome == Outcome::AlreadyWhole))
        heldMarker->remove();
    return result;
}

namespace {

Result repairFile(const std::string& path, const AviRepair::Progress& progress) {
    FileDescriptor original;
    original.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (original.fd < 0) return failed("cannot open the file");
    struct stat info;
    if (::fstat(original.fd, &info) != 0) return failed("cannot read the file");
    if (!S_ISREG(info.st_mode)) return refused("not a regular file");
    const int64_t fileSize = info.st_size;

    // Zeroed, so that in a file shorter than the header area the tag tests see zeros instead of
    // stray memory.
    uint8_t header[kHeaderBytes] = {};
    if (!readAt(original.fd, header, size_t(std::min<int64_t>(fileSize, kHeaderBytes)), 0))
        return failed("cannot read the file");
    if (const auto kind = ContainerRemux::kindOf(header, size_t(std::min<int64_t>(fileSize, kHeaderBytes)));
        kind != ContainerRemux::Kind::None)
        return repairContainer(path, kind, fileSize, progress);
    if (fileSize < 12 || !hasTag(header, "RIFF") || !hasTag(header + 8, "AVI ")) return refused("not an AVI file");
    if (fileSize < kHeaderBytes) return refused("too short for a Vistrel recording");
    HeaderFacts facts;
    if (const std::string why = readHeader(header, facts); !why.empty()) return refused(why);

    // Walking a long file's chunks takes a while before any copying: say so at once.
    if (progress && !progress(0, fileSize)) return cancelled();
    Walk walk;
    if (!walkChunks(original.fd, fileSize, facts, walk)) return failed("cannot read the file");
    int32_t frames = 0;
    // Audio chunks are in the index too, but just "00db" entries count as frames.
    for (const AviIndexEntry& entry : walk.entries) frames += std::memcmp(entry.chunkId, "00db", 4) == 0;
    // Returns before a temporary file exists.
    if (alreadyWhole(facts, walk, fileSize)) return {Outcome::AlreadyWhole, frames, 0, {}};

    std::string temporary = AviRepair::copyPattern(path);
    // Fills in the X's in place, so `temporary` holds the real name from here on.
    const int copy = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (copy < 0) return failed("cannot create a file beside it");
    // Locked while it is written: a scan removes only copies nobody holds.
    ::flock(copy, LOCK_EX | LOCK_NB);
    ::fchmod(copy, info.st_mode & 07777);
    if (const Copy copied = copyPrefix(original.fd, copy, walk.end, progress); copied != Copy::Done) {
        // The result is built first because unlink and close may overwrite errno.
        Result result = copied == Copy::Stopped ? cancelled() : failed("cannot copy the file");
        ::unlink(temporary.c_str());
        ::close(copy);
        return result;
    }

    // resume() takes over `copy` and closes it even when it returns null, so it must not be closed
    // here again. The casts to 32 bits rely on the size limit enforced in walkChunks().
    AviWriter* writer = AviWriter::resume(copy, int32_t(walk.end), walk.entries.data(), int32_t(walk.entries.size()));
    // Converted back by the writer with rounding: 40000 gives 25 fps and 40000 again. A stored 0
    // stays 0.
    const double fps = facts.microsecondsPerFrame > 0 ? 1000000.0 / facts.microsecondsPerFrame : 0.0;
    if (writer) {
        writer->setVideo(facts.width, facts.height, fps, facts.fourcc);
        writer->setAudio(facts.audioChannels, facts.audioRate, facts.audioBits, facts.audioTag);
    }
    // close() writes the index and header, flushes them and deletes the writer whatever it
    // returns. It has to come before the rename, so that an unfinished copy never takes the
    // original's name.
    if (!writer || writer->close() != 0) {
        ::unlink(temporary.c_str());
        return {Outcome::Failed, 0, 0, aviErrorText(AviWriter::lastError)};
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        Result result = failed("cannot replace the file");
        ::unlink(temporary.c_str());
        return result;
    }
    // The cut counts everything after the last whole chunk, including an old index that has been
    // written anew.
    return {Outcome::Repaired, frames, fileSize - walk.end, {}};
}

}  // namespace

bool AviRepair::removeStaleCopy(const std::string& path, const std::string& name) {
    if (!isCopyName(name)) return false;
    FileDescriptor copy;
    copy.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // The lock is refused while a repair holds the copy. Once taken, it is held across the unlink
    // and released when the descriptor closes.
    if (copy.fd < 0 || ::flock(copy.fd, LOCK_EX | LOCK_NB) != 0) return false;  // its repair still runs
    return ::unlink(path.c_str()) == 0;
}

std::string AviRepair::describe(const std::string& path, const Result& result) {
    char frames[64];
    std::snprintf(frames, sizeof frames, "%d frames", static_cast<int>(result.frames));
    switch (result.outcome) {
        case Outcome::Repaired:
            return path + ": made whole, " + frames + " kept";
        case Outcome::AlreadyWhole:
            return path + ": already whole (" + frames + "), left unchanged";
        case Outcome::Refused:
        case Outcome::Cancelled:
            return path + ": not repaired, " + result.message + "; left unchanged";
        case Outcome::Failed:
            break;
    }
    return path + ": could not be repaired (" + result.message + "); left unchanged";
}

}  // namespace vistrel
