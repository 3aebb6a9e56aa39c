#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/PictureSize.h"
#include "capture/ExternalCodecWriter.h"
#include "capture/FrameSink.h"
#include "capture/SizeGraph.h"
#include "capture/TickClock.h"
#include "encoder/EncoderParams.h"
#include "encoder/VideoFrame.h"

namespace vistrel {

class AppSettings;
class MainView;
class SoundCapture;
struct FrameStore;

// Records the viewfinder picture of the frame store into an AVI file at the chosen frame
// rate: one tick of its own clock per output frame, on a thread per recording.
class CaptureEngine {
public:
    static constexpr int kHistorySize = SizeGraph::kEntries;
    static constexpr int kMinFps = 1;
    static constexpr int kMaxFps = 1000;
    // A time-lapse's seconds between frames: up to a day.
    static constexpr int kMinInterval = 1;
    static constexpr int kMaxInterval = 86400;
    // How often a time-lapse wakes between frames to show the time to the next one.
    static constexpr uint32_t kTimeLapseWakeMs = 1000;
    // How long a recording's start waits for a sound source still opening.
    static constexpr int kSoundOpenMs = 3000;

    // The internal encoder's calls; the defaults are the real encoder.
    struct EncoderCalls {
        std::function<int(int*)> create;
        std::function<void(EncoderParams*)> initParams;
        std::function<int(int, const char*, const EncoderParams*)> start;
        std::function<int(int, const VideoFrame*, int*, int*)> encodeFrame;
        std::function<int(int, const void*, int32_t, int32_t*)> encodeAudio;
        std::function<int(int, int*)> end;
        std::function<int(int)> destroy;
    };

    // What the engine works through. Every empty member gets the real service.
    struct Services {
        TickClockFactory makeClock;
        std::function<void(int frequencyHz, int durationMs)> beep;
        EncoderCalls encoder;
        std::function<std::unique_ptr<ExternalCodecWriter>()> makeWriter;
        // Size at which the internal path goes on in the next numbered file; none: the AVI
        // writer's own limit. Tests lower it.
        std::optional<int64_t> fileSizeLimit;
    };

    // captureHold: set while AE/AF or a zoom runs; the engine writes nothing meanwhile.
    CaptureEngine(MainView& view, AppSettings& settings, FrameStore& store, std::atomic<int>& captureHold,
                  Services services = {});
    // Stops a running recording and waits for its thread (so, like waitForEnd, not from the
    // GUI thread while an error box of the engine may be waiting for it).
    ~CaptureEngine();

    CaptureEngine(const CaptureEngine&) = delete;
    CaptureEngine& operator=(const CaptureEngine&) = delete;

    // Runs one AE/AF action and returns when it is done (the camera connection's runAeAf).
    void setAeAfHook(std::function<void()> runAeAf);
    // Before Start, not while recording: a second taker of every frame (nullptr: none), fed
    // from the same ticks through a SinkFeeder (a taker that is slow loses its own frames), and
    // whether the recording writes a file at all (a stream alone writes none). The sink must
    // outlive the recordings.
    void setFrameSink(FrameSink* sink, bool writeFile = true);
    FrameSink* frameSink() const { return sink_; }
    // True while a camera is connected. The countdown and the AE/AF before a recording let
    // the window run a posted Disconnect meanwhile; Start then gives up.
    void setCameraCheck(std::function<bool()> connected);

    // The Start button, GUI thread: countdown, AE/AF, then the engine thread. False when
    // nothing was started (already recording, the countdown did not end with OK, or the
    // camera went away meanwhile).
    bool startRecording();
    // After the camera came back (see CameraReconnect), GUI thread: the last recording goes on
    // in the next numbered file of its name, without countdown or AE/AF, from the camera's
    // first new picture. The automatic stop, the elapsed time and the summary count on from
    // where it ended. False when nothing was started (recording, no recording before, or the
    // camera is not there).
    bool continueRecording();
    // Stop, Exit and Disconnect while recording: the engine ends at its next loop turn.
    void requestStop();
    // Pause and Resume, any thread. While paused the engine writes no ticks, so the file has
    // no gap and no frozen frames, and the elapsed time and the automatic stop's count hold.
    // Ignored when no recording runs; every recording starts unpaused. Whatever else records
    // beside the pictures follows paused(). False when nothing changed.
    bool setPaused(bool paused);
    bool paused() const { return paused_.load(); }
    // True from Start until the engine has restored the buttons at its end.
    bool recording() const { return captureThread_.load(); }
    // Waits until the engine thread has ended. Not from the GUI thread while an error box
    // of the engine may still be waiting for it.
    void waitForEnd();

    // Frames the frame sink's taker never got (it was too slow, or took nothing at the end),
    // over the current (or last) recording and the recordings that continued it.
    int64_t sinkFramesDropped() const { return sinkFramesDropped_.load(); }

    // The frame-size history the graph draws (oldest first, negative for key frames).
    int32_t historyEntry(int index) const { return frameSizeHistory_[index].load(); }
    int32_t frameSizePeak() const { return frameSizePeak_.load(); }
    // For a front end without a status bar: ticks handled so far in the current (or last)
    // recording.
    int32_t ticksSoFar() const { return ticksSoFar_.load(); }
    // The sound source of the profile ("" or "none": none, "default": the server's default),
    // opened for the level meter and the recordings that follow; a recording opens it itself
    // when nobody did. Returns the language key of why there is no sound, or nullptr. Not while
    // recording; the caller's thread (the window's or the command line's).
    const char* openSound(const std::string& source);
    void closeSound();
    // Peak of the sound source's latest block, 0 to 100; -1 without a source that delivers.
    int soundLevel() const;
    // The language key of why the source asked for could not be opened, or nullptr. Opening goes
    // on in the background: this changes from nullptr once the server has answered.
    const char* soundProblem() const;

    // Every file of the current or last recording in order: more than one when the size
    // limit made the recording go on in numbered files.
    std::vector<std::string> outputFiles() const;

    // The frame rate a recording uses for a stored codec_fps: kept within 1 to 1000, as a
    // rate outside that range gives no usable tick period.
    static int effectiveFps(int32_t codecFps);
    // A time-lapse's seconds between frames (kept within kMinInterval to kMaxInterval), or 0
    // when recordings are not time-lapses.
    static int timeLapseInterval(const AppSettings& settings);
    // What the status bar shows during a time-lapse: the frames so far, the video they make at
    // `fps`, and the time to the next frame.
    static std::string timeLapseStatus(int32_t frames, int fps, uint32_t toNextTickMs);

private:
    class TickEvent;
    struct Recording;

    // The engine thread: set-up, one loop turn per tick, teardown, then the controls and the
    // summary come back.
    void run();
    // The internal path's file: its encoder handle and what the writer will have on disk at close.
    struct InternalFile {
        int handle = 0;
        bool open = false;
        int64_t projectedBytes = 0;
        PictureSize picture = PictureSize::classic();
        int soundRate = 0;
        int soundChannels = 0;  // 0: no sound
    };

    // Each returns the language key of its failure, or nullptr.
    const char* writeFrame(Recording& recording, const uint8_t* pixels, int& size, int& flags);
    int64_t soundReserveBytes(const Recording& recording) const;
    // One frame into the file and to the frame sink; `cameraPicture` when it is the camera's
    // picture as it came. False ends the recording: `error` then holds the language key of a
    // failed write, or stays nullptr when the sink ended it.
    bool emitFrame(Recording& recording, const uint8_t* pixels, bool cameraPicture, int& size, int& flags,
                   const char*& error);
    bool closedByStop(const Recording& recording) const;
    // The time-lapse's frames so far, the video they make and the time to its next frame.
    void showTimeLapseStatus(const Recording& recording, uint32_t toNextTickMs);
    // What the tick timer is armed for: a time-lapse wakes at least every kTimeLapseWakeMs.
    static uint32_t wakeDelay(const Recording& recording, uint32_t toNextTickMs);
    // Under the frame-store mutex, with the pixels: what the sink gets beside them.
    void takeSinkExtras(Recording& recording);
    const char* setUpRecording(Recording& recording);
    void preparePictures(Recording& recording);
    void releasePictures();
    const char* openOutput(Recording& recording);
    const char* recordTicks(Recording& recording);
    // Returns when the recording is resumed or stopped, with the time spent paused.
    int64_t waitWhilePaused(TickClock& clock);
    // Returns when AE/AF or a zoom no longer holds the recording, or it is stopped.
    void waitWhileHeld();
    void tearDownRecording(Recording& recording);
    const char* startInternalFile(const std::string& path, InternalFile& file);
    const char* rollOverIfFull(Recording& recording, int64_t nextChunkBytes, bool flushSound);
    const char* writeSound(Recording& recording, bool last);
    // The open source's take, as the sound track asks for it.
    std::function<size_t(int16_t*, size_t)> takeSound() const;
    const char* encodeSound(InternalFile& file, const std::vector<int16_t>& chunk);
    void prepareSound();
    void noteSoundProblem(Recording& recording, const char* key);
    std::string nextFreePath() const;
    void launch();
    bool waitForNewPicture(uint64_t since);
    void showError(const char* key);
    void restoreControls();

    MainView& view_;
    AppSettings& settings_;
    FrameStore& store_;
    std::atomic<int>& captureHold_;
    Services services_;
    std::function<void()> aeAfHook_;
    // The recording's folder and expanded name: a recording that outgrows one file goes on in
    // the next free numbered name (" [1]", " [2]", ...).
    std::string folder_;
    std::string baseName_;
    std::function<bool()> cameraConnected_;
    FrameSink* sink_ = nullptr;
    bool writeFile_ = true;
    // Set by continueRecording for the engine thread it starts: that recording keeps the last
    // one's name and ticks, and waits for a picture newer than `continueAfter_`.
    bool continuing_ = false;
    uint64_t continueAfter_ = 0;
    int32_t lastTicks_ = 0;  // the engine thread's, read after its end
    std::unique_ptr<SoundCapture> sound_;
    // Why the coming recording has no sound (a language key), or nullptr.
    const char* noSoundReason_ = nullptr;

    std::atomic<bool> captureThread_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> paused_{false};
    std::thread thread_;

    std::array<std::atomic<int32_t>, kHistorySize> frameSizeHistory_{};
    std::atomic<int32_t> frameSizePeak_{1};
    std::atomic<int32_t> ticksSoFar_{0};
    std::atomic<int64_t> sinkFramesDropped_{0};
    mutable std::mutex outputFileMutex_;
    std::vector<std::string> outputFiles_;
    SizeGraph graph_;
};

}  // namespace vistrel
