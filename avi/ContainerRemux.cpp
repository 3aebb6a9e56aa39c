/*
 * Inspects MP4 and Matroska files by their raw bytes and copies their video and audio packets into
 * a fresh container with libavformat. The checks read only box and element headers plus the MP4
 * index, so they stay cheap on large files, while counting and copying read through the packets.
 * The in-place rewrite runs the copy into a temporary file and renames it over the source only
 * after a complete result. A torn packet ends the copy but still counts as success, so what came
 * before it is kept.
 */
#include "avi/ContainerRemux.h"

#include "avi/AviRepair.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace vistrel::ContainerRemux {

namespace {

using Outcome = Result::Outcome;

constexpr uint8_t kEbmlMagic[4] = {0x1A, 0x45, 0xDF, 0xA3};
constexpr uint8_t kSegmentId[4] = {0x18, 0x53, 0x80, 0x67};
constexpr int kProgressEvery = 64;  // packets

int64_t fileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_size) : -1;
}

// An index that announces fragments ("mvex"), read from just after the index box's header.
bool hasFragments(std::ifstream& in, uint64_t length) {
    // Caps the memory taken for an index at 64 MiB, since the length comes from the file and may
    // be nonsense.
    constexpr uint64_t kLargestIndex = 64 << 20;
    std::string index(size_t(std::min(length, kLargestIndex)), '\0');
    in.read(index.data(), std::streamsize(index.size()));
    return index.find("mvex") != std::string::npos;
}

// MP4: the top-level boxes reach the file's end exactly, one of them the index and none a fragment.
bool mp4IsWhole(std::ifstream& in, int64_t size) {
    bool index = false;
    int64_t at = 0;
    while (at < size) {
        uint8_t box[16];
        in.seekg(at);
        if (!in.read(reinterpret_cast<char*>(box), 8)) return false;
        // Box lengths are big-endian and include the header: bytes 00 00 00 18 give 24, so the
        // next box starts 24 bytes after this one.
        uint64_t length = (uint64_t(box[0]) << 24) | (uint64_t(box[1]) << 16) | (uint64_t(box[2]) << 8) | box[3];
        // Length 1 means that the real length follows the type as 64 bits; length 0 means that the
        // box runs to the end of the file.
        if (length == 1) {
            if (!in.read(reinterpret_cast<char*>(box + 8), 8)) return false;
            length = 0;
            for (int i = 8; i < 16; ++i) length = (length << 8) | box[i];
        } else if (length == 0) {
            length = uint64_t(size - at);
        }
        // A box cannot be shorter than its own header, and a smaller step would parse the same
        // bytes again as another box.
        if (length < 8) return false;
        if (std::memcmp(box + 4, "moof", 4) == 0) return false;
        if (std::memcmp(box + 4, "moov", 4) == 0) {
            if (hasFragments(in, length)) return false;
            index = true;
        }
        at += int64_t(length);
    }
    // A cut file has a last box that promises more than is there, so the position overshoots the
    // size and the file is not whole.
    return index && at == size;
}

// An EBML variable-size number; `unknown` when all its bits are set (a length not yet written).
bool readVint(std::ifstream& in, uint64_t& value, bool& unknown) {
    const int first = in.get();
    // Covers the end of the file as well as a zero byte, which has no marker bit in the first
    // eight positions.
    if (first <= 0) return false;
    int length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8) return false;
    value = uint64_t(first) & (0xFFu >> length);
    bool allOnes = value == (0xFFu >> length);
    for (int i = 1; i < length; ++i) {
        const int next = in.get();
        if (next < 0) return false;
        value = (value << 8) | uint64_t(next);
        allOnes = allOnes && next == 0xFF;
    }
    unknown = allOnes;
    return true;
}

// Matroska: the segment's length is written and ends at the file's end.
bool matroskaIsWhole(std::ifstream& in, int64_t size) {
    uint8_t id[4];
    uint64_t length = 0;
    bool unknown = false;
    if (!in.read(reinterpret_cast<char*>(id), 4) || std::memcmp(id, kEbmlMagic, 4) != 0 ||
        !readVint(in, length, unknown) || unknown)
        return false;
    // Skips the EBML header's content, so that the next four bytes are the segment's id.
    in.seekg(int64_t(in.tellg()) + int64_t(length));
    if (!in.read(reinterpret_cast<char*>(id), 4) || std::memcmp(id, kSegmentId, 4) != 0 ||
        !readVint(in, length, unknown) || unknown)
        return false;
    return int64_t(in.tellg()) + int64_t(length) == size;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The two files of one copy, released whatever happens.
struct Files {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    // Allocation can fail, so users of this struct test the packet before reading into it.
    AVPacket* packet = av_packet_alloc();
    ~Files() {
        av_packet_free(&packet);
        // The output's I/O handle is closed before its context is freed, because freeing the
        // context does not close it. After a finished copy the handle is already null and this
        // step is skipped.
        if (out && out->pb) avio_closep(&out->pb);
        avformat_free_context(out);
        avformat_close_input(&in);
    }
};

Result failedWith(Outcome outcome, const std::string& why) {
    Result result;
    result.outcome = outcome;
    result.message = why;
    return result;
}

// Creates the output with one stream for each video or audio stream of the source and opens the
// file for writing. streamMap gets the output index for each source index, or -1 for streams that
// are left out: video, data, audio becomes 0, -1, 1.
bool openOutput(Files& f, const std::string& to, Kind kind, std::vector<int>& streamMap) {
    // The explicit protocol keeps a colon in the path from being read as a protocol name.
    const std::string url = "file:" + to;
    if (avformat_alloc_output_context2(&f.out, nullptr, kind == Kind::Mp4 ? "mp4" : "matroska", url.c_str()) < 0)
        return false;
    streamMap.assign(f.in->nb_streams, -1);
    for (unsigned i = 0; i < f.in->nb_streams; ++i) {
        const AVStream* from = f.in->streams[i];
        const AVMediaType type = from->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
        AVStream* stream = avformat_new_stream(f.out, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, from->codecpar) < 0) return false;
        // Tags differ between containers; zero lets the muxer choose one that is valid for its own
        // format.
        stream->codecpar->codec_tag = 0;
        // Only a request: the muxer may choose another time base when the header is written, so
        // timestamps are rescaled against the stream's value after that.
        stream->time_base = from->time_base;
        stream->avg_frame_rate = from->avg_frame_rate;
        stream->r_frame_rate = from->r_frame_rate;
        av_dict_copy(&stream->metadata, from->metadata, 0);
        streamMap[i] = stream->index;
    }
    av_dict_copy(&f.out->metadata, f.in->metadata, 0);
    return avio_open(&f.out->pb, url.c_str(), AVIO_FLAG_WRITE) >= 0;
}

}  // namespace

// The MP4 type sits after the first box's 4-byte length, hence the offset. Any EBML file counts as
// Matroska here, WebM included.
Kind kindOf(const uint8_t* head, size_t size) {
    if (size >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) return Kind::Mp4;
    if (size >= 4 && std::memcmp(head, kEbmlMagic, 4) == 0) return Kind::Matroska;
    return Kind::None;
}

// Kind::None gives false, as does an empty file.
bool isWhole(const std::string& path, Kind kind) {
    std::ifstream in(path, std::ios::binary);
    const int64_t size = fileSize(path);
    if (!in || size <= 0) return false;
    return kind == Kind::Mp4 ? mp4IsWhole(in, size) : kind == Kind::Matroska && matroskaIsWhole(in, size);
}

// Gives 0 when the file cannot be opened. Packets are counted without decoding, so the cost is
// that of reading the file.
int32_t countFrames(const std::string& path) {
    Files f;
    const std::string url = "file:" + path;
    if (!f.packet || avformat_open_input(&f.in, url.c_str(), nullptr, nullptr) < 0) return 0;
    int32_t frames = 0;
    while (av_read_frame(f.in, f.packet) >= 0) {
        frames += f.in->streams[f.packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_unref(f.packet);
    }
    return frames;
}

Result copy(const std::string& from, const std::string& to, Kind kind, const Progress& progress) {
    Files f;
    const int64_t total = fileSize(from);
    const std::string url = "file:" + from;
    if (!f.packet) return failedWith(Outcome::Failed, "out of memory");
    if (int code = avformat_open_input(&f.in, url.c_str(), nullptr, nullptr); code < 0)
        return failedWith(Outcome::Unreadable, "not readable: " + errorText(code));
    if (int code = avformat_find_stream_info(f.in, nullptr); code < 0)
        return failedWith(Outcome::Unreadable, "not readable: " + errorText(code));
    std::vector<int> streamMap;
    AVDictionary* options = nullptr;
    // Has the muxer move the index in front of the media data when the trailer is written, which
    // takes a second pass over the output.
    if (kind == Kind::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
    const bool opened = openOutput(f, to, kind, streamMap);
    const int header = opened ? avformat_write_header(f.out, &options) : -1;
    // The muxer leaves options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (header < 0) return failedWith(Outcome::Failed, "cannot write the copy");

    Result result;
    int packets = 0;
    for (;;) {
        if (av_read_frame(f.in, f.packet) < 0) break;  // the end, or the torn part after the last whole packet
        AVPacket* p = f.packet;
        const bool torn = p->flags & AV_PKT_FLAG_CORRUPT;
        // The demuxer may add streams while reading; those lie beyond the map and are dropped like
        // unmapped ones.
        const int target = p->stream_index < int(streamMap.size()) ? streamMap[size_t(p->stream_index)] : -1;
        if (torn || target < 0) {
            av_packet_unref(p);
            if (torn) break;
            continue;
        }
        // Stream type, position and size are read before the packet is renumbered and handed over:
        // the write takes over its data and leaves it blank.
        const bool video = f.in->streams[p->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        // The maximum is kept because packets need not come in file order; a negative position
        // means that the demuxer does not know it.
        if (p->pos >= 0) result.bytesKept = std::max<int64_t>(result.bytesKept, p->pos + p->size);
        av_packet_rescale_ts(p, f.in->streams[p->stream_index]->time_base, f.out->streams[target]->time_base);
        p->stream_index = target;
        p->pos = -1;
        if (av_interleaved_write_frame(f.out, p) < 0) return failedWith(Outcome::Failed, "cannot write the copy");
        result.frames += video;
        // Packets are counted only when there is a callback, which then runs after packets 64, 128
        // and so on.
        if (progress && ++packets % kProgressEvery == 0 && !progress(avio_tell(f.in->pb), total))
            return failedWith(Outcome::Stopped, "stopped before it was done");
    }
    // Buffered data may reach the disk only here, so a full disk can still fail the copy at the
    // close.
    if (av_write_trailer(f.out) < 0 || avio_closep(&f.out->pb) < 0)
        return failedWith(Outcome::Failed, "cannot write the copy");
    result.outcome = Outcome::Done;
    return result;
}

Result rewrite(const std::string& path, Kind kind, const Progress& progress) {
    // mkostemp writes the chosen name into this string, and the later calls use that name.
    std::string temporary = AviRepair::copyPattern(path);
    const int lock = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (lock < 0)
        return failedWith(Outcome::Failed, std::string("cannot create a file beside it: ") + std::strerror(errno));
    // Locked while it is written: a start-up scan removes only copies nobody holds.
    ::flock(lock, LOCK_EX | LOCK_NB);
    struct stat info;
    // mkostemp creates the file for its owner only; the source's permission bits, such as 0644,
    // are carried over so that the replacement stays readable to the same users.
    if (::stat(path.c_str(), &info) == 0) ::fchmod(lock, info.st_mode & 07777);
    // The copy opens the temporary by name and truncates the same file, so the lock on this
    // descriptor keeps covering it.
    Result result = copy(path, temporary, kind, progress);
    if (result.outcome == Outcome::Done && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = failedWith(Outcome::Failed, std::string("cannot replace the file: ") + std::strerror(errno));
    // Runs after a failed rename too, since that turns the outcome into Failed. The source is
    // untouched on all these paths.
    if (result.outcome != Outcome::Done) ::unlink(temporary.c_str());
    ::close(lock);
    return result;
}

}  // namespace vistrel::ContainerRemux
