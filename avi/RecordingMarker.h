#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vistrel {

// A small hidden file beside a recording while it is open (".NAME.avi.recording"), locked by
// the recording process. The lock dies with the process, so a marker that can be locked by
// someone else belongs to a recording that was never closed: a crash, a kill, a power cut.
class RecordingMarker {
public:
    // Creates and locks the marker for the recording at `recordingPath`; none when the folder
    // refuses it (the recording goes on without: --repair still works by hand).
    static std::unique_ptr<RecordingMarker> create(const std::string& recordingPath);

    // Markers of recordings left open by a process that has ended, found in `folder` and its
    // subfolders down to `depth` levels; each comes back locked, so that no other start-up
    // repairs the same file at the same time.
    static std::vector<std::unique_ptr<RecordingMarker>> findAbandoned(const std::string& folder, int depth);

    // Takes over a marker's open, locked descriptor.
    static std::unique_ptr<RecordingMarker> adopt(int fd, const std::string& recordingPath,
                                                  const std::string& markerPath);

    // Locks the marker of a recording, if it has one, into `claimed`. False when the marker is
    // locked by a process still writing the recording.
    static bool claim(const std::string& recordingPath, std::unique_ptr<RecordingMarker>& claimed);

    // The marker's file name for a recording.
    static std::string markerPathFor(const std::string& recordingPath);

    const std::string& recordingPath() const { return recordingPath_; }

    // Deletes the marker: the recording is whole.
    void remove();

    // Releases the lock; the marker file stays unless remove() ran.
    ~RecordingMarker();

    RecordingMarker(const RecordingMarker&) = delete;
    RecordingMarker& operator=(const RecordingMarker&) = delete;

private:
    RecordingMarker(int fd, std::string recordingPath, std::string markerPath);

    int fd_;
    std::string recordingPath_;
    std::string markerPath_;
};

}  // namespace vistrel
