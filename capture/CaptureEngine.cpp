#include "capture/CaptureEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/AppSettings.h"
#include "app/Beep.h"
#include "app/LanguageTable.h"
#include "app/MainView.h"
#include "avi/AviWriter.h"
#include "camera/FrameStore.h"
#include "camera/PictureScaler.h"
#include "capture/ContainerWriter.h"
#include "capture/OutputNaming.h"
#include "capture/SinkFeeder.h"
#include "capture/SoundTrack.h"
#include "capture/ThreadPriority.h"
#include "capture/TickSchedule.h"
#include "encoder/EncoderResult.h"
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "sound/SoundCapture.h"
#include "sound/SoundSourceList.h"

namespace vistrel {

namespace {

constexpr int kKeyFrameFlag = 2;

// The failures to make the output file on each path.
constexpr const char* kStartError = "Encoder Error while starting encoding";
constexpr const char* kCreateError = "VFW create file error";

// What one frame adds to an AVI file of the internal path: chunk header, pad byte, index entry.
constexpr int64_t kChunkOverheadBytes = 8 + 1 + 16;
// Above the encoder's output buffer for one 320 x 240 picture (about 600 kB): no frame is
// larger. Larger pictures allow eight bytes a pixel, twice the encoder's buffer.
constexpr int64_t kLargestFrameBytes = 640 * 1024;
int64_t largestFrameBytes(PictureSize size) {
    return std::max<int64_t>(kLargestFrameBytes, int64_t(size.width) * size.height * 8);
}

// The mark stamped into blended repeats: 1 turns the pixel white; the open pixels form an A.
constexpr uint8_t kArtificialMark[9][9] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 1, 1, 1, 1}, {1, 1, 1, 0, 1, 0, 1, 1, 1},
    {1, 1, 0, 1, 1, 1, 0, 1, 1}, {1, 1, 0, 1, 1, 1, 0, 1, 1}, {1, 1, 0, 0, 0, 0, 0, 1, 1},
    {1, 1, 0, 1, 1, 1, 0, 1, 1}, {1, 1, 0, 1, 1, 1, 0, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1},
};
constexpr int kMarkColumn = 10;

// The mark sits near the bottom-left corner, 20 rows up and 10 columns in on a 320 x 240
// picture; a larger picture gets it grown by the whole factor its size allows, as far from
// the same corner. On the external path the rows lie bottom first in memory, so it is placed
// by memory row there.
void stampArtificialMark(uint8_t* picture, PictureSize size, bool bottomUp) {
    const int grow =
        std::max(1, std::min(size.width / PictureSize::kClassicWidth, size.height / PictureSize::kClassicHeight));
    if (size.width < 20 * grow || size.height <= 20 * grow) return;  // too small to hold it
    const int top = size.height - 20 * grow;
    for (int r = 0; r < 9 * grow; ++r) {
        const int row = bottomUp ? size.height - top - r : top + r;
        uint8_t* line = picture + static_cast<size_t>(row) * size.width * 4;
        for (int c = 0; c < 9 * grow; ++c) {
            if (!kArtificialMark[r / grow][c / grow]) continue;
            uint8_t* pixel = line + (kMarkColumn * grow + c) * 4;
            pixel[0] = pixel[1] = pixel[2] = 255;
        }
    }
}

void averageInto(uint8_t* target, const uint8_t* other, size_t count) {
    for (size_t i = 0; i < count; ++i) target[i] = static_cast<uint8_t>((target[i] + other[i]) >> 1);
}

}  // namespace

// An auto-reset event: the timer's expiry sets it, one wait consumes it.
class CaptureEngine::TickEvent {
public:
    void signal() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            signalled_ = true;
        }
        wake_.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return signalled_; });
        signalled_ = false;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
};

CaptureEngine::CaptureEngine(MainView& view, AppSettings& settings, FrameStore& store, std::atomic<int>& captureHold,
                             Services services)
    : view_(view),
      settings_(settings),
      store_(store),
      captureHold_(captureHold),
      services_(std::move(services)),
      graph_(view, frameSizeHistory_.data(), frameSizePeak_) {
    if (!services_.makeClock) services_.makeClock = makeSteadyTickClock;
    if (!services_.beep) services_.beep = vistrel::beep;
    if (!services_.makeWriter) services_.makeWriter = [&settings = settings_] { return makeRecordingWriter(settings); };
    EncoderCalls& enc = services_.encoder;
    if (!enc.create) enc.create = InternalEncoder::create;
    if (!enc.initParams) enc.initParams = InternalEncoder::initParams;
    if (!enc.start) enc.start = InternalEncoder::start;
    if (!enc.encodeFrame) enc.encodeFrame = InternalEncoder::encodeFrame;
    if (!enc.encodeAudio) enc.encodeAudio = InternalEncoder::encodeAudio;
    if (!enc.end) enc.end = InternalEncoder::end;
    if (!enc.destroy) enc.destroy = InternalEncoder::destroy;
}

CaptureEngine::~CaptureEngine() {
    requestStop();
    waitForEnd();
}

namespace {

bool isNoSound(const std::string& source) { return source.empty() || source == "none"; }

}  // namespace

// The reasons are the sound layer's language keys; a copy that outlives `why` is needed.
const char* soundReasonKey(const std::string& why) {
    for (const char* key : {kNoSoundServer, kSoundSourceNotFound, kSoundSourceNotOpened})
        if (why == key) return key;
    return kSoundSourceNotOpened;
}

const char* CaptureEngine::openSound(const std::string& source) {
    if (captureThread_.load()) return nullptr;
    closeSound();
    if (isNoSound(source)) return nullptr;
    auto sound = std::make_unique<SoundCapture>();
    std::string why;
    if (!sound->open(source, why)) return soundReasonKey(why);
    sound_ = std::move(sound);
    return nullptr;
}

void CaptureEngine::closeSound() { sound_.reset(); }

int CaptureEngine::soundLevel() const { return sound_ ? sound_->level() : -1; }

const char* CaptureEngine::soundProblem() const { return sound_ ? sound_->problem() : nullptr; }

// The recording's sound follows the profile: the open source is kept when it is the one asked
// for and still delivers, otherwise the asked one is opened now.
void CaptureEngine::prepareSound() {
    const std::string wanted = settings_.sound_source;
    noSoundReason_ = nullptr;
    if (isNoSound(wanted)) {
        closeSound();
        return;
    }
    const bool keep = sound_ && !sound_->lost() && !sound_->problem() && sound_->sourceName() == wanted;
    if (!keep) noSoundReason_ = openSound(wanted);
}

void CaptureEngine::setAeAfHook(std::function<void()> runAeAf) { aeAfHook_ = std::move(runAeAf); }

void CaptureEngine::setFrameSink(FrameSink* sink, bool writeFile) {
    if (captureThread_.load()) return;
    sink_ = sink;
    writeFile_ = writeFile || !sink;
}

void CaptureEngine::setCameraCheck(std::function<bool()> connected) { cameraConnected_ = std::move(connected); }

int CaptureEngine::effectiveFps(int32_t codecFps) { return std::clamp<int32_t>(codecFps, kMinFps, kMaxFps); }

int CaptureEngine::timeLapseInterval(const AppSettings& settings) {
    if (!settings.timelapse) return 0;
    return std::clamp<int32_t>(settings.timelapse_interval, kMinInterval, kMaxInterval);
}

bool CaptureEngine::startRecording() {
    if (captureThread_.load()) return false;
    waitForEnd();  // a finished recording's thread may still be in its last statements

    auto cameraGone = [this] { return cameraConnected_ && !cameraConnected_(); };
    if (settings_.pause_before_capture && !view_.runCountdown()) return false;
    if (cameraGone()) return false;
    captureHold_.store(0);
    stopRequested_.store(false);
    paused_.store(false);
    if (settings_.aeaf_on_start_capture && aeAfHook_) aeAfHook_();
    if (cameraGone()) return false;

    // The folder is normalised (and its trimmed form stored) here, on the caller's thread: the
    // window reads the setting while the recording runs.
    folder_ = OutputNaming::prepareFolder(settings_.output_folder);
    continuing_ = false;
    ticksSoFar_.store(0);
    sinkFramesDropped_.store(0);
    launch();
    return true;
}

bool CaptureEngine::continueRecording() {
    if (captureThread_.load() || (writeFile_ && baseName_.empty())) return false;
    waitForEnd();
    if (cameraConnected_ && !cameraConnected_()) return false;
    captureHold_.store(0);
    stopRequested_.store(false);
    paused_.store(false);
    {
        std::lock_guard<std::mutex> lock(store_.mutex);
        continueAfter_ = store_.frameCounter;
    }
    continuing_ = true;
    launch();
    return true;
}

void CaptureEngine::launch() {
    prepareSound();
    // The controls switch before the thread exists, so that an engine ending at once
    // cannot have its restored controls overwritten here.
    captureThread_.store(true);
    view_.recordingStarted();
    thread_ = std::thread(&CaptureEngine::run, this);
}

// The picture still in the frame store is the one from before the camera went away.
bool CaptureEngine::waitForNewPicture(uint64_t since) {
    while (!stopRequested_.load()) {
        {
            std::lock_guard<std::mutex> lock(store_.mutex);
            if (store_.frameCounter != since) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> CaptureEngine::outputFiles() const {
    std::lock_guard<std::mutex> lock(outputFileMutex_);
    return outputFiles_;
}

void CaptureEngine::requestStop() { stopRequested_.store(true); }

bool CaptureEngine::setPaused(bool paused) {
    if (!captureThread_.load()) return false;
    return paused_.exchange(paused) != paused;
}

int64_t CaptureEngine::waitWhilePaused(TickClock& clock) {
    const int64_t since = clock.nowMs();
    while (paused_.load() && !stopRequested_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return clock.nowMs() - since;
}

void CaptureEngine::waitWhileHeld() {
    while (captureHold_.load() && !stopRequested_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CaptureEngine::waitForEnd() {
    if (thread_.joinable()) thread_.join();
}

void CaptureEngine::showError(const char* key) {
    std::string text = LanguageTable::lookup(key);
    // A file that could not be made: which one, and what the system said, on a line of its own.
    const bool creating = std::strcmp(key, kStartError) == 0 || std::strcmp(key, kCreateError) == 0;
    if (const std::vector<std::string> files = outputFiles(); creating && !files.empty())
        if (const std::string problem = OutputNaming::creationProblem(files.back()); !problem.empty())
            text += "\n" + problem;
    view_.showMessage(text, LanguageTable::lookup("Error"), MessageIcon::Error);
}

void CaptureEngine::restoreControls() { view_.recordingStopped(); }

// What the steps of one recording share; it lives on the engine thread for that recording.
// The clock is declared after the event it signals and before the writer, so that the writer
// goes first and the clock before its event.
struct CaptureEngine::Recording {
    TickEvent event;
    std::unique_ptr<TickClock> clock;
    std::unique_ptr<ExternalCodecWriter> writer;
    InternalFile file;
    bool external = false;
    std::string fileName;
    // A stop while the numbering looked for a free name ends the recording before any file, as
    // does a frame sink that refuses the pictures' size.
    bool stoppedWhileNaming = false;
    bool sinkRefused = false;
    // A stop came as the file filled, before this tick's frame could go out.
    bool stopCutTick = false;
    int fpsWhole = 1;
    float fps() const { return static_cast<float>(fpsWhole); }
    // A time-lapse's seconds between frames; 0 for a recording at the file's rate.
    int intervalSeconds = 0;
    bool autoStop = false;
    int32_t stopFrames = 0;
    bool endedByTime = false;
    int32_t ticks = 0;
    // When this run's ticks fall due (a continued recording counts from 0 again).
    std::optional<TickSchedule> schedule;
    // Where the tick clock stands now: the sound heard by now is placed by it.
    double clockPosition() const { return schedule->position(clock->nowMs()); }
    int64_t startMs = 0;  // on the recording's clock, when the set-up began
    // The pictures' size; at any other size than 320 x 240 the engine's two picture buffers
    // are these, made at Start, in place of the frame store's.
    PictureSize picture = PictureSize::classic();
    std::vector<uint8_t> snapshot;
    std::vector<uint8_t> blend;
    // Pictures in the file(s): the sound is kept as long as they are.
    int32_t framesWritten = 0;
    std::unique_ptr<SoundTrack> sound;
    // Why the recording has no sound or lost it, shown beside the elapsed time and the summary.
    std::string soundNote;
    // A recording for the frame sink alone writes no file.
    bool toFile = true;
    // Feeds the frame sink while the recording runs.
    std::unique_ptr<SinkFeeder> feeder;
    // The latest picture's time and, when it may pass for the frame, the camera's JPEG of it.
    std::chrono::steady_clock::time_point pictureTime;
    std::vector<uint8_t> cameraJpeg;
    bool cameraJpegFits = false;
    // The file takes the camera's JPEGs as they came (a Matroska file of them).
    bool writerTakesJpegs = false;
};

// The most sound that may go into the file with the next picture: up to the end of that
// picture, in one chunk after it, or in one before a roll-over closes the file.
int64_t CaptureEngine::soundReserveBytes(const Recording& r) const {
    if (!r.sound) return 0;
    const int64_t frames = r.sound->framesOwed(r.framesWritten + 1) - r.sound->framesWritten();
    return 2 * kChunkOverheadBytes + std::max<int64_t>(frames, 0) * sound_->channels() * int64_t(sizeof(int16_t));
}

const char* CaptureEngine::writeFrame(Recording& r, const uint8_t* pixels, int& size, int& flags) {
    InternalFile& file = r.file;
    if (r.external) {
        int samples = 0;
        int bytes = 0;
        const bool ok = r.writer->writeFrame(pixels, &samples, &bytes);
        size = bytes;
        return ok ? nullptr : "VWF error while writing frame";
    }
    if (const char* error = rollOverIfFull(r, largestFrameBytes(file.picture) + soundReserveBytes(r), true))
        return error;
    if (!file.open) return nullptr;  // a stop came as the file filled: it ends with that file
    const VideoFrame frame{file.picture.width, file.picture.height, 4, BGRA, pixels};
    int frameSize = 0;
    int frameFlags = 0;
    const int result = services_.encoder.encodeFrame(file.handle, &frame, &frameSize, &frameFlags);
    size = frameSize;
    flags = frameFlags;
    if (result != Ok) return "Encoder Error while writing frame";
    file.projectedBytes += kChunkOverheadBytes + frameSize;
    return nullptr;
}

const char* CaptureEngine::startInternalFile(const std::string& path, InternalFile& file) {
    EncoderCalls& enc = services_.encoder;
    if (enc.create(&file.handle) != Ok) return "Encoder Error while creating encoder";
    EncoderParams params{};
    enc.initParams(&params);
    params.width = file.picture.width;
    params.height = file.picture.height;
    params.frameRate = static_cast<float>(effectiveFps(settings_.codec_fps));
    params.quality = static_cast<float>(settings_.codec_quality) * 0.16666667f + 0.01f;
    params.codec = 0;
    params.hasAudio = file.soundChannels > 0 ? 1 : 0;
    if (params.hasAudio) {
        params.audioRate = file.soundRate;
        params.audioBits = SoundCapture::kBitsPerSample;
        params.audioChannels = file.soundChannels;
        params.audioFormat = 1;  // PCM
    }
    if (enc.start(file.handle, path.c_str(), &params) != Ok) {
        enc.destroy(file.handle);  // the handle would otherwise stay allocated for the whole run
        return kStartError;
    }
    file.open = true;
    file.projectedBytes = AviWriter::kHeaderAreaBytes + 8;  // and the "idx1" chunk header
    return nullptr;
}

// The recording's folder plus the first free numbered form of its name; "" when there is none
// (or a stop came while looking for one).
std::string CaptureEngine::nextFreePath() const {
    const std::string name = OutputNaming::uniqueFileName(folder_, baseName_, [this] { return stopRequested_.load(); });
    return name.empty() ? std::string() : folder_ + name;
}

// Before a chunk that might not fit under the AVI size limit, the file is closed normally
// and the recording goes on in the next numbered file, with the same tick's picture or sound.
// Before a picture, the file first gets the sound of the pictures it has (`flushSound`), so
// that each file's sound is as long as its pictures and the next one continues it.
// A stop that comes meanwhile ends the recording with the file just closed, as any stop would.
const char* CaptureEngine::rollOverIfFull(Recording& r, int64_t nextChunkBytes, bool flushSound) {
    InternalFile& file = r.file;
    const int64_t limit = services_.fileSizeLimit.value_or(AviWriter::kFileSizeLimit);
    if (!file.open || file.projectedBytes + kChunkOverheadBytes + nextChunkBytes <= limit) return nullptr;
    if (flushSound && r.sound) {
        const std::vector<int16_t>& chunk = r.sound->flush(r.framesWritten, r.clockPosition(), takeSound());
        if (const char* error = encodeSound(file, chunk)) return error;
    }
    EncoderCalls& enc = services_.encoder;
    int totalBytes = 0;
    const bool ended = enc.end(file.handle, &totalBytes) == Ok;
    enc.destroy(file.handle);
    file.open = false;
    if (!ended) return "Encoder Error while ending encoding";
    if (stopRequested_.load()) return nullptr;
    const std::string next = nextFreePath();
    if (next.empty())  // no free numbered name, unless the stop ended the search
        return stopRequested_.load() ? nullptr : kStartError;
    {
        std::lock_guard<std::mutex> lock(outputFileMutex_);
        outputFiles_.push_back(next);
    }
    return startInternalFile(next, file);
}

// Everything before the first tick: the clock, the file's name, the stop length and the open
// output. Returns the language key of a failure, or nullptr.
const char* CaptureEngine::setUpRecording(Recording& r) {
    // The tick timer's thread is made before this thread lowers itself: like a system timer
    // it must keep waking on time even when the engine's own work is pushed back.
    r.clock = services_.makeClock([&event = r.event] { event.signal(); });
    lowerCurrentThreadPriority();
    r.external = recordsThroughFfmpeg(settings_);

    r.writer = services_.makeWriter();
    r.writerTakesJpegs = r.external && r.writer->takesCameraJpegs();
    for (auto& entry : frameSizeHistory_) entry.store(0);

    preparePictures(r);
    // The frame sink sees the size before any file is made: one that refuses it (a stream that
    // announced another size before the camera went away) leaves no empty file behind.
    if (sink_) {
        r.feeder = std::make_unique<SinkFeeder>(*sink_);
        if ((r.sinkRefused = !r.feeder->begin(r.picture, r.fpsWhole, r.external))) return nullptr;
    }
    r.toFile = writeFile_;
    if (r.toFile) {
        if (!continuing_)
            baseName_ = OutputNaming::expandTemplateNow(
                settings_.file_format, ContainerEncoders::fileType(loadShared(settings_.file_type)).extension);
        r.fileName = nextFreePath();
    }
    {
        std::lock_guard<std::mutex> lock(outputFileMutex_);
        if (!continuing_) outputFiles_.clear();
        if (!r.fileName.empty()) outputFiles_.push_back(r.fileName);
    }
    ticksSoFar_.store(r.ticks);

    // The source was asked for on the window's thread; whether it opens is waited for here.
    std::string why;
    const char* noSound = noSoundReason_;
    const bool timeLapse = r.intervalSeconds > 0;  // a time-lapse has no sound track
    if (sound_ && r.toFile && !timeLapse && !sound_->waitUntilOpen(std::chrono::milliseconds(kSoundOpenMs), why))
        noSound = soundReasonKey(why);
    if (noSound && !timeLapse) r.soundNote = LanguageTable::lookup(noSound);
    if (sound_ && r.toFile && !timeLapse && !noSound) {
        r.sound = std::make_unique<SoundTrack>(sound_->sampleRate(), sound_->channels(), r.fpsWhole);
        r.file.soundRate = sound_->sampleRate();
        r.file.soundChannels = sound_->channels();
    }
    r.autoStop = settings_.stop_capture != 0;
    if (r.autoStop) {
        const float frames = static_cast<float>(settings_.stop_capture_interval) * r.fps();
        constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
        r.stopFrames = static_cast<int32_t>(std::clamp(frames, -kLimit, kLimit));
    }
    const char* error = r.toFile ? openOutput(r) : nullptr;
    // The recording's ticks count from here, once the sound source and the file are ready, so
    // that a slow set-up (a sound server that takes seconds to answer) is no burst of caught-up
    // ticks at the file's start. The sound starts here too: what was heard before is not the
    // recording's.
    r.startMs = r.clock->nowMs();
    if (sound_) sound_->discard();
    return error;
}

// The recording's picture size, and at any size but 320 x 240 its buffers. The frame store
// keeps that size until the end, whatever the camera sends meanwhile. Had the viewfinder no
// picture at that size yet (no picture at all, or the size was just chosen), the store's
// buffer starts as the preview scaled up, until the camera's next picture.
void CaptureEngine::preparePictures(Recording& r) {
    std::lock_guard<std::mutex> lock(store_.mutex);
    r.picture = recordingPictureSize(loadShared(settings_.picture_size), settings_.fixedPictureSize, store_.cameraSize);
    r.file.picture = r.picture;
    if (r.picture.isClassic()) return;
    const size_t bytes = static_cast<size_t>(r.picture.width) * r.picture.height * 4;
    r.snapshot.assign(bytes, 0);
    r.blend.assign(bytes, 0);
    store_.recordingSizeHeld = true;
    if (store_.recordingSize == r.picture && store_.recordingPixels.size() == bytes / 4) return;
    store_.recordingSize = r.picture;
    store_.recordingPixels.assign(bytes / 4, 0);
    PictureScaler().toWords(store_.previewBitmap.get(), PictureSize::classic(), FrameStore::kPreviewStride,
                            store_.recordingPixels.data(), r.picture, !r.external);
}

const char* CaptureEngine::openOutput(Recording& r) {
    const char* const createError = r.external ? kCreateError : kStartError;
    r.stoppedWhileNaming = r.fileName.empty() && stopRequested_.load();
    if (r.fileName.empty()) return r.stoppedWhileNaming ? nullptr : createError;  // no free name: no file
    if (!r.external) return startInternalFile(r.fileName, r.file);
    if (!r.writer->ready()) return "VFW initialize error";
    if (r.sound) r.writer->setAudio(sound_->sampleRate(), sound_->channels());
    if (!r.writer->open(r.fileName, r.fpsWhole, &settings_.compressorOptions, r.picture.width, r.picture.height))
        return createError;
    return nullptr;
}

// One turn per tick until a stop, the timed end or a failed write. Returns the language key
// of the failure, or nullptr.
const char* CaptureEngine::recordTicks(Recording& r) {
    const bool external = r.external;
    const int fpsWhole = r.fpsWhole;
    TickClock* const clock = r.clock.get();
    int32_t& ticks = r.ticks;
    // A time-lapse frame is the picture at its tick: there are no repeats to blend.
    const bool compensation = settings_.frames_compensation != 0 && r.intervalSeconds == 0;
    const bool marking = settings_.mark_artificial_frames != 0;
    const bool classic = r.picture.isClassic();
    const PictureSize picture = r.picture;
    const size_t pictureBytes = classic ? FrameStore::kPixelBytes : r.snapshot.size();
    std::unique_ptr<uint8_t[]> classicSnapshot;
    if (classic) classicSnapshot = std::make_unique<uint8_t[]>(FrameStore::kPixelBytes);
    uint8_t* const snapshot = classic ? classicSnapshot.get() : r.snapshot.data();
    uint8_t* const engineBuffer = classic ? store_.engineBuffer.get() : r.blend.data();
    uint64_t lastCounter = 0;
    int32_t pendingRepeats = 0;
    int lastFlags = 0;
    const char* loopError = nullptr;

    // The ticks count from the end of the set-up. Paused time moves the start on, so that the
    // elapsed time shows recorded time only; a continued recording's time counts on.
    int64_t startTime = r.startMs - int64_t(ticks) * 1000 / fpsWhole;
    TickSchedule& schedule = r.schedule.emplace(r.startMs, fpsWhole, r.intervalSeconds);
    clock->arm(wakeDelay(r, schedule.delayToNext(clock->nowMs())));
    int32_t dueTicks = 0;

    frameSizePeak_.store(1);
    graph_.start(settings_.frame_size_stats != 0);
    // One turn per tick. The ticks a wake-up found due are all handled before a stop, a pause
    // or a hold is looked at: they belong to the time before it.
    for (;;) {
        if (dueTicks == 0) {
            if (stopRequested_.load()) break;
            // Held and paused time is left out of the recording: a tick that fell due meanwhile
            // is taken at once when it ends, and the ticks after it follow from there.
            if (captureHold_.load()) {
                waitWhileHeld();
                schedule.resumeAt(clock->nowMs());
                continue;
            }
            if (paused_.load()) {
                // The sound heard before the pause is taken now, with the pictures before it; what
                // the source hears while paused is dropped at resume: no hole and no doubling.
                if ((loopError = writeSound(r, false))) break;
                startTime += waitWhilePaused(*clock);
                schedule.resumeAt(clock->nowMs());
                if (r.sound) sound_->discard();
                continue;
            }
            r.event.wait();
            const int64_t now = clock->nowMs();
            if (const uint32_t toNext = schedule.delayToNext(now); r.intervalSeconds > 0 && toNext > 0) {
                // A time-lapse wakes between its frames to count down to the next one.
                showTimeLapseStatus(r, toNext);
                clock->arm(wakeDelay(r, toNext));
                continue;
            }
            dueTicks = schedule.takeDue(now);
            clock->arm(wakeDelay(r, schedule.delayToNext(now)));
        }
        --dueTicks;

        for (int i = 0; i + 1 < kHistorySize; ++i) frameSizeHistory_[i].store(frameSizeHistory_[i + 1].load());
        ++ticks;
        ticksSoFar_.store(ticks);

        bool fresh;
        {
            std::lock_guard<std::mutex> lock(store_.mutex);
            const uint64_t counter = store_.frameCounter;
            fresh = counter != lastCounter;
            if (fresh || !compensation) {
                lastCounter = counter;
                const void* latest =
                    classic ? static_cast<const void*>(store_.pixels.get()) : store_.recordingPixels.data();
                std::memcpy(snapshot, latest, pictureBytes);
                if (r.feeder || r.writerTakesJpegs) takeSinkExtras(r);
            }
        }

        if (fresh || !compensation) {
            int size = 0;
            if (pendingRepeats > 0) {
                averageInto(engineBuffer, snapshot, pictureBytes);
                bool going = true;
                for (int32_t i = 0; i < pendingRepeats && going; ++i) {
                    if (marking) stampArtificialMark(engineBuffer, picture, external);
                    going = emitFrame(r, engineBuffer, false, size, lastFlags, loopError);
                }
                if (!going) break;
            }
            std::memcpy(engineBuffer, snapshot, pictureBytes);
            if (!emitFrame(r, engineBuffer, true, size, lastFlags, loopError)) break;
            frameSizeHistory_[kHistorySize - 1].store(size);
            pendingRepeats = 0;
        } else {
            ++pendingRepeats;
        }

        if ((loopError = writeSound(r, false)) || closedByStop(r)) break;

        const int32_t newest = frameSizeHistory_[kHistorySize - 1].load();
        if (frameSizePeak_.load() < newest) frameSizePeak_.store(newest);
        if (lastFlags & kKeyFrameFlag) frameSizeHistory_[kHistorySize - 1].store(-newest);

        if (r.autoStop && ticks >= r.stopFrames) {
            r.endedByTime = true;
            break;
        }
        if (r.intervalSeconds > 0) {
            showTimeLapseStatus(r, schedule.delayToNext(clock->nowMs()));
        } else if (ticks % fpsWhole == 0) {
            const int64_t t = (clock->nowMs() - startTime) / 1000;
            char text[48];
            std::snprintf(text, sizeof text, "%d:%.2d:%.2d", static_cast<int>(t / 3600),
                          static_cast<int>((t / 60) % 60), static_cast<int>(t % 60));
            std::string status = r.soundNote.empty() ? text : text + (" - " + r.soundNote);
            if (const std::string note = sink_ ? sink_->statusNote() : std::string(); !note.empty())
                status += " - " + note;
            view_.setStatusText(StatusPart::Activity, status);
        }
    }
    // A stop that came as the file filled ended the recording before this tick's frame.
    if (r.stopCutTick) ticksSoFar_.store(--ticks);
    // The sound ends with the last picture, whatever ended the recording.
    if (const char* soundError = writeSound(r, true); !loopError) loopError = soundError;
    return loopError;
}

uint32_t CaptureEngine::wakeDelay(const Recording& r, uint32_t toNextTickMs) {
    return r.intervalSeconds > 0 ? std::min(toNextTickMs, kTimeLapseWakeMs) : toNextTickMs;
}

// "12 frames = 0.4 sec of video - next frame in 3 sec"
std::string CaptureEngine::timeLapseStatus(int32_t frames, int fps, uint32_t toNextTickMs) {
    char text[64];
    std::snprintf(text, sizeof text, "%d ", static_cast<int>(frames));
    std::string status = text + LanguageTable::lookup("frames");
    std::snprintf(text, sizeof text, " = %.1f ", static_cast<double>(frames) / std::max(fps, 1));
    status += text + LanguageTable::lookup("sec") + " " + LanguageTable::lookup("of video") + " - " +
              LanguageTable::lookup("next frame in");
    std::snprintf(text, sizeof text, " %u ", (toNextTickMs + 999) / 1000);
    return status + text + LanguageTable::lookup("sec");
}

void CaptureEngine::showTimeLapseStatus(const Recording& r, uint32_t toNextTickMs) {
    view_.setStatusText(StatusPart::Activity, timeLapseStatus(r.ticks, r.fpsWhole, toNextTickMs));
}

bool CaptureEngine::emitFrame(Recording& r, const uint8_t* pixels, bool cameraPicture, int& size, int& flags,
                              const char*& error) {
    if (r.writerTakesJpegs) r.writer->offerCameraJpeg(cameraPicture && r.cameraJpegFits ? &r.cameraJpeg : nullptr);
    if (r.toFile && (error = writeFrame(r, pixels, size, flags))) return false;
    if (closedByStop(r)) {
        r.stopCutTick = true;
        return false;
    }
    ++r.framesWritten;
    if (!r.feeder) return true;
    SinkFrame frame;
    frame.pixels = pixels;
    frame.cameraJpeg = cameraPicture && r.cameraJpegFits ? &r.cameraJpeg : nullptr;
    frame.pictureTime = r.pictureTime;
    return r.feeder->offer(frame);
}

// The internal path's file was closed by a roll-over during which a stop came: the recording
// ends with that file, and the rest of a burst of ticks is not written.
bool CaptureEngine::closedByStop(const Recording& r) const { return r.toFile && !r.external && !r.file.open; }

// The camera's JPEG may stand for the frame (for the sink, or for a file of them) only when it
// is this very picture at the frame's size: a picture scaled to another size, or trimmed to even
// sides, is not the camera's.
void CaptureEngine::takeSinkExtras(Recording& r) {
    r.pictureTime = store_.pictureTime;
    const bool wanted = r.writerTakesJpegs || (r.feeder && sink_->wantsCameraJpeg());
    r.cameraJpegFits = wanted && !store_.cameraJpeg.empty() && store_.cameraJpegSize == r.picture;
    if (r.cameraJpegFits) r.cameraJpeg.assign(store_.cameraJpeg.begin(), store_.cameraJpeg.end());
}

void CaptureEngine::noteSoundProblem(Recording& r, const char* key) {
    r.soundNote = LanguageTable::lookup(key);
    view_.setStatusText(StatusPart::Activity, r.soundNote);
}

// The sound chunk due after this tick (or the last one), into the file the pictures go to.
// A paused recording counts no frames, so nothing more is due meanwhile; what was captured
// during the pause is discarded at resume, as at the start.
const char* CaptureEngine::writeSound(Recording& r, bool last) {
    if (!r.sound) return nullptr;
    const bool lost = sound_->lost();
    if (lost && r.soundNote.empty()) noteSoundProblem(r, "Sound source lost");
    const std::vector<int16_t>& chunk = last ? r.sound->finish(r.framesWritten, takeSound())
                                             : r.sound->advance(r.framesWritten, r.clockPosition(), takeSound(), lost);
    if (chunk.empty()) return nullptr;
    const auto bytes = static_cast<int32_t>(chunk.size() * sizeof(int16_t));
    if (r.external) return r.writer->writeAudio(chunk.data(), bytes) ? nullptr : "VWF error while writing frame";
    // The picture before it kept room for this chunk; this is only a safeguard.
    if (const char* error = rollOverIfFull(r, bytes, false)) return error;
    return encodeSound(r.file, chunk);
}

std::function<size_t(int16_t*, size_t)> CaptureEngine::takeSound() const {
    SoundCapture* source = sound_.get();
    return [source](int16_t* frames, size_t count) { return source->take(frames, count); };
}

const char* CaptureEngine::encodeSound(InternalFile& file, const std::vector<int16_t>& chunk) {
    if (chunk.empty() || !file.open) return nullptr;  // a stop came as the file filled: it ends with that file
    const auto bytes = static_cast<int32_t>(chunk.size() * sizeof(int16_t));
    if (services_.encoder.encodeAudio(file.handle, chunk.data(), bytes, nullptr) != Ok)
        return "Encoder Error while writing frame";
    file.projectedBytes += kChunkOverheadBytes + bytes;
    return nullptr;
}

// Closes what the set-up opened: the output first, then the graph and the clock.
void CaptureEngine::tearDownRecording(Recording& r) {
    if (r.feeder) {
        r.feeder->finish();
        sinkFramesDropped_.fetch_add(r.feeder->framesDropped());
    }
    if (r.toFile && r.external) r.writer->close();
    graph_.stop();
    r.clock->cancel();
    r.clock.reset();
    if (!r.external && r.file.open) {
        EncoderCalls& enc = services_.encoder;
        int totalBytes = 0;
        if (enc.end(r.file.handle, &totalBytes) != Ok) showError("Encoder Error while ending encoding");
        enc.destroy(r.file.handle);
    }
}

// The frame store's recording size follows the camera again.
void CaptureEngine::releasePictures() {
    std::lock_guard<std::mutex> lock(store_.mutex);
    store_.recordingSizeHeld = false;
}

void CaptureEngine::run() {
    Recording recording;
    // The rate is known before the set-up: a continued recording that ends while it waits for
    // the camera's first picture still sums its ticks at this rate.
    recording.fpsWhole = effectiveFps(settings_.codec_fps);
    // The summary names the file's type as the recording began.
    const char* const fileTag = ContainerEncoders::fileType(loadShared(settings_.file_type)).tag;
    recording.intervalSeconds = timeLapseInterval(settings_);
    if (continuing_) recording.ticks = lastTicks_;
    if (continuing_ && !waitForNewPicture(continueAfter_)) {
        // Stopped before the camera's first new picture: the files so far are the recording.
    } else if (const char* setupError = setUpRecording(recording)) {
        releasePictures();  // before the box, which may wait for the user
        showError(setupError);
    } else if (!recording.stoppedWhileNaming && !recording.sinkRefused) {
        if (const char* loopError = recordTicks(recording)) showError(loopError);
        tearDownRecording(recording);
        // The end of a timed recording is always announced, whatever the countdown's beep
        // setting, and only once its file is closed: a sound device may keep the beep waiting.
        if (recording.endedByTime) services_.beep(900, 200);
    }
    releasePictures();
    const int32_t ticks = recording.ticks;
    lastTicks_ = ticks;
    const float fps = recording.fps();
    const std::string soundNote = recording.soundNote;

    paused_.store(false);
    restoreControls();
    captureThread_.store(false);

    char number[64];
    std::snprintf(number, sizeof number, "%s: %d ", fileTag, ticks);
    std::string summary = number + LanguageTable::lookup("frames");
    std::snprintf(number, sizeof number, " / ~%.1f ", static_cast<double>(static_cast<float>(ticks) / fps));
    summary += number + LanguageTable::lookup("sec");
    if (!recording.picture.isClassic()) {
        std::snprintf(number, sizeof number, " (%d x %d)", recording.picture.width, recording.picture.height);
        summary += number;
    }
    if (!soundNote.empty()) summary += " - " + soundNote;
    view_.setStatusText(StatusPart::Activity, summary);

    stopRequested_.store(false);
    captureHold_.store(0);
}

}  // namespace vistrel
