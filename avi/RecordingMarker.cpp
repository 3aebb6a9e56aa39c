#include "avi/RecordingMarker.h"

#include "avi/FolderWalk.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace vistrel {

namespace {

constexpr const char kSuffix[] = ".recording";
constexpr size_t kSuffixLength = sizeof kSuffix - 1;

bool endsWith(const std::string& text, const char* tail, size_t tailLength) {
    return text.size() >= tailLength && text.compare(text.size() - tailLength, tailLength, tail) == 0;
}

// Takes the marker's lock without waiting; false while its recording process lives.
bool tryLock(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

// A marker file's recording: ".NAME.avi.recording" belongs to "NAME.avi" in the same folder.
bool isMarkerName(const std::string& name) {
    return name.size() > 1 + kSuffixLength && name[0] == '.' && endsWith(name, kSuffix, kSuffixLength);
}

}  // namespace

RecordingMarker::RecordingMarker(int fd, std::string recordingPath, std::string markerPath)
    : fd_(fd), recordingPath_(std::move(recordingPath)), markerPath_(std::move(markerPath)) {}

RecordingMarker::~RecordingMarker() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<RecordingMarker> RecordingMarker::adopt(int fd, const std::string& recordingPath,
                                                        const std::string& markerPath) {
    return std::unique_ptr<RecordingMarker>(new RecordingMarker(fd, recordingPath, markerPath));
}

std::string RecordingMarker::markerPathFor(const std::string& recordingPath) {
    const size_t slash = recordingPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return recordingPath.substr(0, nameStart) + "." + recordingPath.substr(nameStart) + kSuffix;
}

std::unique_ptr<RecordingMarker> RecordingMarker::create(const std::string& recordingPath) {
    // Made and locked under a temporary name first: a start-up scanning the folder must never
    // see the marker before its lock is held.
    const std::string markerPath = markerPathFor(recordingPath);
    std::string temporary = markerPath + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!tryLock(fd) || ::rename(temporary.c_str(), markerPath.c_str()) != 0) {
        ::unlink(temporary.c_str());
        ::close(fd);
        return nullptr;
    }
    char pid[32];
    const int length = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
    (void)!::write(fd, pid, size_t(length));
    return adopt(fd, recordingPath, markerPath);
}

bool RecordingMarker::claim(const std::string& recordingPath, std::unique_ptr<RecordingMarker>& claimed) {
    claimed.reset();
    const std::string markerPath = markerPathFor(recordingPath);
    const int fd = ::open(markerPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return true;  // no marker: nobody records into it
    if (!tryLock(fd)) {
        ::close(fd);
        return false;
    }
    claimed = adopt(fd, recordingPath, markerPath);
    return true;
}

std::vector<std::unique_ptr<RecordingMarker>> RecordingMarker::findAbandoned(const std::string& folder, int depth) {
    std::vector<std::unique_ptr<RecordingMarker>> found;
    walkRegularFiles(folder, depth, [&](const std::string& path, const std::string& name) {
        if (!isMarkerName(name)) return;
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return;
        if (!tryLock(fd)) {
            ::close(fd);  // its recording is still being written
            return;
        }
        const std::string recording =
            path.substr(0, path.size() - name.size()) + name.substr(1, name.size() - 1 - kSuffixLength);
        found.push_back(adopt(fd, recording, path));
    });
    return found;
}

void RecordingMarker::remove() {
    // Unlinked while still locked, so no scan can take the lock of a marker about to go.
    ::unlink(markerPath_.c_str());
}

}  // namespace vistrel
