#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vistrel::ContainerRemux {

// The MP4 and Matroska files of a recording, rewritten through libavformat by stream copy (no
// picture or sound is encoded again): a fragmented MP4 becomes a plain one with its index at
// the front, a cut file gets its index and lengths. Any thread; one call works on its own files.

enum class Kind { None, Mp4, Matroska };

// By the file's first bytes (at least 12 of them).
Kind kindOf(const uint8_t* head, size_t size);

// True when the file needs nothing: an MP4 with its index and no fragments, a Matroska file
// whose lengths are written. False as well when it cannot be read.
bool isWhole(const std::string& path, Kind kind);

// The video packets of a file, read through to its end (or its first torn packet).
int32_t countFrames(const std::string& path);

// Told how many of the source's bytes are read; false stops the copy.
using Progress = std::function<bool(int64_t done, int64_t total)>;

struct Result {
    enum class Outcome { Done, Unreadable, Failed, Stopped } outcome = Outcome::Failed;
    int32_t frames = 0;     // video packets copied
    int64_t bytesKept = 0;  // the source's bytes up to the last whole packet
    std::string message;    // why, when not done
};

// Copies every stream of `from` into a new file at `to` (made or overwritten), up to the
// first torn packet. An MP4 comes out plain, its index in front.
Result copy(const std::string& from, const std::string& to, Kind kind, const Progress& progress = {});

// Rewrites `path` in place: the copy goes to a hidden file beside it (AviRepair's copy name,
// locked while written), which then replaces it. The file is never changed otherwise.
Result rewrite(const std::string& path, Kind kind, const Progress& progress = {});

}  // namespace vistrel::ContainerRemux
