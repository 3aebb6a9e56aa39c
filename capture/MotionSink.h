#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/FrameSink.h"
#include "capture/MotionDetector.h"
#include "capture/PreRollBuffer.h"

namespace vistrel {

// The motion trigger: a frame sink that watches every frame of a recording that writes no file
// of its own, and writes a file of its own for each time the picture moves. While armed it keeps
// the last pre-roll seconds (as JPEGs); when the picture moves, it opens the next event file,
// writes those seconds ahead of the moving frame and goes on until the picture has been still
// for the post-roll seconds; then the file is closed whole and the trigger is armed again.
// Event files go through the internal MPEG-4 encoder at the recording's rate, without sound.
// Frames come on the feeder's writer thread; the counts and the state may be read from any thread.
class MotionSink : public FrameSink {
public:
    // The longest pre- and post-roll, in seconds.
    static constexpr int kMaxRollSeconds = 600;

    struct Options {
        int sensitivity = 50;  // MotionDetector's 1 to 100
        int preRollSeconds = 2;
        int postRollSeconds = 5;
        int quality = 4;  // the internal encoder's step 0 to 6
    };
    // `nextFile`: the path of the next event's file, "" when there is none free. `closed`: told
    // each event's file once it is closed whole (on the feeder's thread).
    MotionSink(Options options, std::function<std::string()> nextFile,
               std::function<void(const std::string& file)> closed);
    ~MotionSink() override;

    bool begin(PictureSize size, int fps, bool bottomUp) override;
    bool wantsCameraJpeg() const override { return false; }
    bool write(const SinkFrame& frame) override;
    void end() override;
    std::string statusNote() const override;
    // "Armed" or "Recording (motion)", and the events closed so far.
    static std::string statusText(bool eventRunning, int eventsClosed);

    bool eventRunning() const { return eventRunning_.load(); }
    int eventsClosed() const { return eventsClosed_.load(); }
    // The language key of the failure that ended the recording, or nullptr.
    const char* error() const { return error_.load(); }
    // The frames of the current (or last) event so far.
    int eventFrames() const { return eventFrames_; }

private:
    bool startEvent();
    bool encode(const uint8_t* pixels);
    bool closeEvent();
    bool fail(const char* key);
    // The frame top row first: flipped into `upright_` when the recording's rows lie bottom first.
    const uint8_t* upright(const uint8_t* pixels);

    Options options_;
    std::function<std::string()> nextFile_;
    std::function<void(const std::string&)> closed_;
    PictureSize size_{};
    int fps_ = 1;
    bool bottomUp_ = false;
    MotionDetector detector_;
    PreRollBuffer preRoll_;
    std::vector<uint8_t> upright_;
    std::vector<uint8_t> replay_;
    int handle_ = 0;
    bool fileOpen_ = false;
    std::string file_;
    int eventFrames_ = 0;
    int stillFrames_ = 0;
    std::atomic<bool> eventRunning_{false};
    std::atomic<int> eventsClosed_{0};
    std::atomic<const char*> error_{nullptr};
};

}  // namespace vistrel
