#include "cli/RecordCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include "app/AppSettings.h"
#include "app/Beep.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "camera/CameraConnection.h"
#include "camera/CameraReconnect.h"
#include "camera/FrameStore.h"
#include "capture/CaptureEngine.h"
#include "capture/CompressorCatalog.h"
#include "capture/ContainerEncoders.h"
#include "capture/FanOutSink.h"
#include "capture/MotionSink.h"
#include "capture/OutputNaming.h"
#include "capture/StreamWriter.h"
#include "capture/WebcamSink.h"
#include "cli/CameraList.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ConsoleView.h"
#include "cli/ControlsCommand.h"
#include "cli/ExitCode.h"
#include "cli/RecordOptions.h"
#include "cli/StopSignal.h"

namespace vistrel::cli {

namespace {

using Clock = std::chrono::steady_clock;

// A camera gets this long to send its first picture before the recording starts, so that
// the file does not begin with black frames; one that sends none has no live view to give.
constexpr auto kFirstPictureWait = CameraConnection::kFirstPictureLimit;
constexpr auto kProgressPeriod = std::chrono::seconds(1);
constexpr auto kEndCheckPeriod = std::chrono::milliseconds(100);

int fail(int code, const std::string& line) {
    std::fprintf(stderr, "vistrel: %s\n", line.c_str());
    return code;
}

// An MP4 or Matroska file's encoder must be one this FFmpeg has and the file type holds.
std::string checkContainerEncoder(const AppSettings& settings) {
    const FileTypeEntry& type = ContainerEncoders::fileType(settings.file_type);
    const std::vector<int> offered = ContainerEncoders::offered(settings.file_type);
    if (std::find(offered.begin(), offered.end(), settings.file_encoder) != offered.end()) return {};
    const int index = settings.file_encoder;
    if (index < 0 || index >= int(ContainerEncoders::all().size()))
        return std::string("no encoder chosen for ") + type.name;
    const ContainerEncoder& encoder = ContainerEncoders::all()[size_t(index)];
    std::string why;
    if (!ContainerEncoders::installed(index, &why)) return std::string(encoder.name) + ": " + why;
    return std::string("a file of type ") + type.name + " cannot hold " + encoder.name;
}

// The external encoder must exist in this FFmpeg and accept its options before anything is
// written. "" when it does (or the internal encoder is used).
std::string checkEncoder(const AppSettings& settings) {
    if (usesContainerFile(settings.file_type)) return checkContainerEncoder(settings);
    if (!usesExternalCodec(settings.codec_type)) return {};
    CompressorEntry entry;
    if (!CompressorCatalog::resolve(settings.compressorOptions, &entry)) {
        const CompressorChoice choice = CompressorCatalog::choiceOf(settings.compressorOptions);
        return "encoder \"" + choice.encoder + "\" is not a video encoder of this FFmpeg that can write AVI files";
    }
    std::string error;
    // The camera's own size is not known before it is open: a size of its own is checked
    // then, when the encoder opens.
    const PictureSize size = settings.fixedPictureSize.empty() ? PictureSize::classic() : settings.fixedPictureSize;
    if (!CompressorCatalog::usable(settings.compressorOptions, size.width, size.height,
                                   CaptureEngine::effectiveFps(settings.codec_fps), &error))
        return "encoder \"" + entry.name + "\" refuses its settings: " + error;
    return {};
}

// The folder the engine will write into must exist and take new files.
std::string checkFolder(const AppSettings& settings) {
    std::string folder = settings.output_folder;
    folder = OutputNaming::prepareFolder(folder);
    const std::string shown = folder.empty() ? std::string(".") : folder;
    if (::access(shown.c_str(), W_OK | X_OK) != 0)
        return "cannot write into folder \"" + shown + "\": " + std::strerror(errno);
    return {};
}

bool waitForFirstPicture(FrameStore& store, StopSignal& stop) {
    const auto until = Clock::now() + kFirstPictureWait;
    while (Clock::now() < until) {
        {
            std::lock_guard<std::mutex> lock(store.mutex);
            if (store.frameCounter != 0) return true;
        }
        if (stop.wait(std::chrono::milliseconds(20))) return false;
    }
    return false;
}

// Data rate of the last frames written: the engine keeps their sizes for the graph.
double currentKilobitsPerSecond(const CaptureEngine& engine, int32_t ticks, int fps) {
    const int count = std::min<int32_t>(ticks, CaptureEngine::kHistorySize);
    if (count <= 0) return 0.0;
    double bytes = 0;
    for (int i = CaptureEngine::kHistorySize - count; i < CaptureEngine::kHistorySize; ++i)
        bytes += std::abs(static_cast<double>(engine.historyEntry(i)));
    return bytes * 8.0 / 1000.0 * fps / count;
}

// The data rate a progress line shows: the file's, or without one the stream's over the last
// progress period.
class DataRate {
public:
    DataRate(const CaptureEngine& engine, const StreamWriter* streamOnly, int fps)
        : engine_(engine), stream_(streamOnly), fps_(fps) {}

    double kilobitsPerSecond(int32_t ticks, Clock::time_point now) {
        if (!stream_) return currentKilobitsPerSecond(engine_, ticks, fps_);
        const int64_t bytes = stream_->bytesWritten();
        const double seconds = std::chrono::duration<double>(now - lastTime_).count();
        const double rate = seconds > 0 ? static_cast<double>(bytes - lastBytes_) * 8.0 / 1000.0 / seconds : 0.0;
        lastBytes_ = bytes;
        lastTime_ = now;
        return rate;
    }

private:
    const CaptureEngine& engine_;
    const StreamWriter* stream_;
    int fps_;
    int64_t lastBytes_ = 0;
    Clock::time_point lastTime_ = Clock::now();
};

// SIGUSR1 pauses and resumes; time spent paused moves `start` on, so that the elapsed time
// counts recorded time only.
void togglePause(CaptureEngine& engine, ConsoleView& view, int toggles, Clock::time_point& start,
                 Clock::time_point& pausedSince) {
    for (; toggles > 0; --toggles) {
        const bool pausing = !engine.paused();
        if (!engine.setPaused(pausing)) return;
        if (pausing)
            pausedSince = Clock::now();
        else
            start += Clock::now() - pausedSince;
        view.printLine(pausing ? "vistrel: paused (SIGUSR1 resumes)" : "vistrel: resumed");
    }
}

// The webcam beside the recording: its server going away is told once; when the webcam was all
// that was asked, it ends the run.
class WebcamWatch {
public:
    WebcamWatch(const WebcamSink* webcam, bool alone) : webcam_(webcam), alone_(alone) {}

    // True when the run should end now.
    bool check(ConsoleView& view) {
        if (!webcam_ || told_ || !webcam_->lost()) return false;
        told_ = true;
        view.printLine(std::string("vistrel: the PipeWire server went away; the webcam is gone") +
                       (alone_ ? "" : ", the recording goes on"));
        return alone_;
    }
    bool failed() const { return told_ && alone_; }

private:
    const WebcamSink* webcam_;
    bool alone_;
    bool told_ = false;
};

// Runs the recording until the engine ends, stopping it on a signal or when the camera goes.
// A recording that goes on after the camera returned counts its time on from its ticks so far.
void superviseRecording(CaptureEngine& engine, ConsoleView& view, StopSignal& stop, DataRate& rate, int fps,
                        WebcamWatch& webcam) {
    auto start = Clock::now() - std::chrono::milliseconds(int64_t(engine.ticksSoFar()) * 1000 / fps);
    auto pausedSince = start;
    auto nextProgress = start + kProgressPeriod;
    bool stopAsked = false;
    while (engine.recording()) {
        const auto now = Clock::now();
        if (now >= nextProgress && !engine.paused()) {
            const int32_t ticks = engine.ticksSoFar();
            const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
            view.showProgress(elapsed, ticks, rate.kilobitsPerSecond(ticks, now));
            while (nextProgress <= now) nextProgress += kProgressPeriod;
        }
        // The engine's own end (the set length, an error) shows only in recording(): look
        // again soon. Never a negative wait, which would be no time limit.
        const auto untilProgress = std::chrono::duration_cast<std::chrono::milliseconds>(nextProgress - Clock::now());
        stop.wait(std::clamp(untilProgress, std::chrono::milliseconds(0), kEndCheckPeriod));
        togglePause(engine, view, stop.takePauseToggles(), start, pausedSince);
        if (!stopAsked && (stop.signalled() || view.cameraGone() || webcam.check(view))) {
            engine.requestStop();
            stopAsked = true;
        }
    }
    engine.waitForEnd();
}

// The one line a stream ends with on stderr, and its exit code (`code` from the recording so far).
// Frames a slow reader never got are named there; they are no failure.
int reportStreamEnd(const StreamWriter& stream, int64_t dropped, ConsoleView& view, const AppSettings& settings,
                    const PictureSize& size, int code) {
    char what[192];
    int length = std::snprintf(what, sizeof what, "%lld frames of %d x %d at %d fps",
                               static_cast<long long>(stream.framesWritten()), size.width, size.height,
                               CaptureEngine::effectiveFps(settings.codec_fps));
    if (dropped > 0 && length > 0 && static_cast<size_t>(length) < sizeof what)
        std::snprintf(what + length, sizeof what - static_cast<size_t>(length),
                      ", %lld dropped because the reader was slow", static_cast<long long>(dropped));
    if (stream.failure() == StreamWriter::Failure::WriteFailed ||
        stream.failure() == StreamWriter::Failure::ConvertFailed) {
        view.printLine("vistrel: " + stream.failureText() + " (" + what + " written)");
        return code != 0 ? code : kExitFileError;
    }
    if (view.cameraGone() || stream.failure() == StreamWriter::Failure::SizeChanged) {
        const std::string why = view.cameraGone() ? "the camera went away" : stream.failureText();
        view.printLine("vistrel: " + why + "; the stream ended after " + std::string(what));
        return code != 0 ? code : kExitCameraError;
    }
    const bool readerGone = stream.failure() == StreamWriter::Failure::ReaderGone;
    const bool readerStuck = stream.failure() == StreamWriter::Failure::Interrupted;
    view.printLine(std::string("vistrel: stream ended") +
                   (readerGone    ? " (the reader closed it)"
                    : readerStuck ? " (the reader took no more frames)"
                                  : "") +
                   ": " + what);
    return code;
}

// The one line a webcam ends with on stderr, and its exit code.
int reportWebcamEnd(const WebcamSink& webcam, const WebcamWatch& watch, ConsoleView& view, const PictureSize& size,
                    int fps, int code) {
    char what[160];
    std::snprintf(what, sizeof what, "%lld frames of %d x %d at %d fps queued, %lld dropped",
                  static_cast<long long>(webcam.framesQueued()), size.width, size.height, fps,
                  static_cast<long long>(webcam.framesDropped()));
    if (watch.failed()) return code != 0 ? code : kExitFileError;
    if (view.cameraGone()) {
        view.printLine("vistrel: the camera went away; the webcam ended after " + std::string(what));
        return code != 0 ? code : kExitCameraError;
    }
    view.printLine("vistrel: webcam ended: " + std::string(what));
    return code;
}

// The camera went away during the recording and the reconnect setting is on: it is looked for
// again until it returns (the recording then goes on in the next numbered file) or the time is
// up. True when the recording goes on.
bool recordOnWhenBack(CameraReconnect& reconnect, CameraConnection& connection, CaptureEngine& engine,
                      ConsoleView& view, StopSignal& stop) {
    const std::string name = connection.lastCamera().name();
    connection.disconnect();
    reconnect.begin(connection.lastCamera());
    view.printLine("vistrel: camera \"" + name + "\" went away; waiting up to " +
                   std::to_string(reconnect.secondsLeft()) + " s for it to return");
    while (reconnect.state() == CameraReconnect::State::Waiting && !stop.signalled()) stop.wait(kEndCheckPeriod);
    DeviceRecord record;
    const CdHandle back = reconnect.takeCamera(record);
    reconnect.cancel();
    if (back == 0) return false;
    connection.connectOpened(record, back);
    if (!connection.connected() || !connection.viewfinderRunning() || !engine.continueRecording()) return false;
    view.clearCameraGone();
    const std::vector<std::string> files = engine.outputFiles();
    view.printLine(
        "vistrel: camera \"" + name + "\" is back; " +
        (files.empty() ? std::string("the stream goes on") : "the recording goes on in \"" + files.back() + "\""));
    return true;
}

// The written files, one a line: on stdout for a recording (so that a script can take them),
// on stderr beside a stream, which has stdout. Returns the exit code.
int nameFiles(const CaptureEngine& engine, std::FILE* out, ConsoleView& view, int code) {
    for (const std::string& file : engine.outputFiles()) {
        if (!OutputNaming::fileExists(file)) continue;
        if (out)
            std::fprintf(out, "%s\n", file.c_str());
        else
            view.printLine("vistrel: recorded \"" + file + "\"");
    }
    if (!out) return code;
    // SIGPIPE is ignored (network cameras): a closed standard output shows here instead.
    if (std::fflush(out) != 0 || std::ferror(out)) {
        const int error = errno;
        return fail(code != 0 ? code : kExitFileError,
                    std::string("the recorded files could not be named on standard output: ") + std::strerror(error));
    }
    return code;
}

// The motion trigger's sink: each event's file in the recording's folder under the next free
// numbered form of its name, named on standard output as soon as it is closed.
MotionSink::Options motionOptions(const AppSettings& settings) {
    return {settings.motion_sensitivity, settings.motion_pre_roll, settings.motion_post_roll, settings.codec_quality};
}

void nameEventFile(const std::string& file) {
    std::fprintf(stdout, "%s\n", file.c_str());
    std::fflush(stdout);
}

// The one line a motion-triggered recording ends with, and its exit code.
int reportMotionEnd(const MotionSink& motion, ConsoleView& view, int code) {
    view.printLine("vistrel: motion trigger: " + std::to_string(motion.eventsClosed()) + " " +
                   LanguageTable::lookup("events"));
    if (const char* error = motion.error()) {
        view.printLine("vistrel: " + LanguageTable::lookup(error));
        if (code == 0) code = kExitFileError;
    }
    return code;
}

// The picture size a stream runs at: the recording's, known once the camera sent a picture.
PictureSize streamPictureSize(const AppSettings& settings, FrameStore& store) {
    std::lock_guard<std::mutex> lock(store.mutex);
    return recordingPictureSize(loadShared(settings.picture_size), settings.fixedPictureSize, store.cameraSize);
}

// The webcam's node on the PipeWire server, at the recording's size and rate. False, with its
// line on stderr, when it cannot be shared.
bool shareWebcam(WebcamSink& webcam, const std::string& cameraName, PictureSize size, int fps) {
    WebcamSink::Options options;
    options.size = size;
    options.fps = fps;
    options.cameraName = cameraName;
    std::string error;
    if (webcam.publish(options, error)) return true;
    std::fprintf(stderr, "vistrel: %s\n", error.c_str());
    return false;
}

// The frame sink of the run: the stream, the webcam, or both from the same ticks.
class RunSinks {
public:
    RunSinks(std::optional<StreamWriter>& stream, std::optional<WebcamSink>& webcam)
        : stream_(stream), webcam_(webcam) {
        if (stream_ && webcam_) both_.emplace(std::vector<FrameSink*>{&*stream_, &*webcam_});
    }
    FrameSink* sink() {
        if (both_) return &*both_;
        return stream_ ? static_cast<FrameSink*>(&*stream_) : webcam_ ? &*webcam_ : nullptr;
    }
    // The webcam could not be shared: the rest goes on without it.
    void dropWebcam() {
        both_.reset();
        webcam_.reset();
    }
    // Frames the stream's reader was too slow for, in the engine's queue or in its own.
    int64_t streamFramesDropped(const CaptureEngine& engine) const {
        return engine.sinkFramesDropped() + (both_ && stream_ ? both_->framesDropped(*stream_) : 0);
    }

private:
    std::optional<StreamWriter>& stream_;
    std::optional<WebcamSink>& webcam_;
    std::optional<FanOutSink> both_;
};

// Records (to a file, to a stream on standard output, to the webcam, or to a file and some of
// those from the same ticks).
int runCapture(const std::vector<std::string>& args, RecordOptions::Verb verb) {
    using Verb = RecordOptions::Verb;
    RecordOptions options;
    if (std::string error = RecordOptions::parse(args, options, verb); !error.empty())
        return fail(kExitBadArguments, error + " (see vistrel --help)");
    const bool streaming = options.streams(verb);
    const bool sharing = options.sharesWebcam(verb);
    const bool toFile = verb == Verb::Record || options.namesFile();
    if (streaming && ::isatty(STDOUT_FILENO))
        return fail(kExitBadArguments,
                    "--stream writes pictures to standard output: pipe it into a program "
                    "(see vistrel --help)");

    // The window's settings for this run; the command line changes nothing in the profile.
    std::optional<ProfileStore> profile;
    if (options.profile)
        profile.emplace(*options.profile);
    else
        profile.emplace();
    AppSettings settings;
    settings.loadFromProfile(*profile);
    chooseConsoleLanguage(*profile);
    options.applyTo(settings);
    if (sharing && !options.size) {
        // A size every call program accepts, the camera's picture fitted in without stretching.
        settings.picture_size = kPictureSizeClassic;
        settings.fixedPictureSize = WebcamSink::kDefaultSize;
    }
    settings.frame_size_stats = 0;  // no graph to draw here
    const bool motionTrigger = verb == Verb::Record && settings.motion_trigger != 0;
    if (!toFile || motionTrigger) {
        // A stream alone has no file to encode or sound to keep: the pictures lie top row first.
        // The motion trigger's files are the internal encoder's, without sound.
        settings.codec_type = 0;
        settings.sound_source.clear();
    }

    if (toFile) {
        if (std::string error = options.checkSizeForEncoder(settings); !error.empty())
            return fail(kExitBadArguments, error + " (see vistrel --help)");
        if (std::string error = checkEncoder(settings); !error.empty()) return fail(kExitFileError, error);
        if (std::string error = checkFolder(settings); !error.empty()) return fail(kExitFileError, error);
    }

    CameraList list;
    if (!list.load()) return kExitCameraError;
    std::string problem;
    const std::optional<DeviceRecord> camera = list.find(options.camera, &problem);
    if (!camera) return fail(kExitCameraError, problem);

    StopSignal stop;
    if (!stop.ready()) return fail(kExitCameraError, "cannot watch for SIGINT, SIGTERM, SIGHUP and SIGUSR1");
    ConsoleView view(settings, stop);
    view.setCamera(*camera);
    FrameStore store;
    const bool mjpeg = options.format == RecordOptions::kMjpegStream;
    std::optional<StreamWriter> stream;
    if (streaming) stream.emplace(STDOUT_FILENO, mjpeg ? StreamFormat::Mjpeg : StreamFormat::Y4m);
    std::optional<WebcamSink> webcam;
    if (sharing) webcam.emplace();
    RunSinks sinks(stream, webcam);
    std::optional<MotionSink> motion;
    if (motionTrigger) {
        settings.timelapse = 0;
        const std::string folder = OutputNaming::prepareFolder(settings.output_folder);
        const std::string name = OutputNaming::expandTemplateNow(settings.file_format);
        auto nextFile = [folder, name, &stop] {
            const std::string file = OutputNaming::uniqueFileName(folder, name, [&stop] { return stop.signalled(); });
            return file.empty() ? file : folder + file;
        };
        motion.emplace(motionOptions(settings), nextFile, nameEventFile);
    }
    FrameSink* sink = motion ? &*motion : sinks.sink();
    CameraConnection::Hooks hooks;
    hooks.chooseDevice = [&camera] { return *camera; };
    CameraConnection connection(view, settings, store, std::move(hooks));
    connection.setCameraJpegsWanted((streaming && mjpeg) || ContainerEncoders::recordsCameraJpegs(settings));
    CaptureEngine engine(view, settings, store, connection.captureHold());
    engine.setAeAfHook([&connection] { connection.runAeAf(); });
    engine.setFrameSink(sink, toFile && !motion);
    view.setRecordingFile([&engine] {
        const std::vector<std::string> files = engine.outputFiles();
        return files.empty() ? std::string() : files.back();
    });

    connection.connect();
    if (!connection.connected() || !connection.viewfinderRunning()) {
        if (view.failureCode() == 0) view.printLine("vistrel: camera \"" + camera->name() + "\" could not be opened");
        return kExitCameraError;
    }
    if (const int code = applyControlSettings(connection.source(), options.controls); code != kExitDone) {
        connection.disconnect();
        return code;
    }
    // Without a first picture, or when the countdown is cut short, nothing is recorded.
    const bool pictureCame = waitForFirstPicture(store, stop);
    const int fps = CaptureEngine::effectiveFps(settings.codec_fps);
    if (pictureCame && webcam && !shareWebcam(*webcam, camera->name(), streamPictureSize(settings, store), fps)) {
        if (!toFile && !stream) {
            connection.disconnect();
            return kExitFileError;
        }
        sinks.dropWebcam();
        engine.setFrameSink(sinks.sink(), toFile);
    }
    if (!pictureCame || !engine.startRecording()) {
        connection.disconnect();
        if (view.cameraGone()) return fail(kExitCameraError, "camera \"" + camera->name() + "\" went away");
        if (!stop.signalled())
            return fail(kExitCameraError, "camera \"" + camera->name() + "\" answers but sends no live view");
        view.printLine("vistrel: stopped before the recording started");
        return kExitDone;
    }
    const PictureSize size = streamPictureSize(settings, store);
    if (webcam) view.printLine("vistrel: sharing the camera as the PipeWire webcam \"vistrel\"");
    WebcamWatch watch(webcam ? &*webcam : nullptr, !toFile && !stream);
    DataRate rate(engine, toFile ? nullptr : (stream ? &*stream : nullptr), fps);
    CameraReconnect reconnect([&stop] { stop.poke(); });
    do {
        superviseRecording(engine, view, stop, rate, fps, watch);
    } while (settings.reconnect != 0 && view.cameraGone() && !stop.signalled() &&
             recordOnWhenBack(reconnect, connection, engine, view, stop));
    // The window's summary (AVI: n frames / ~s sec) for a file.
    if (toFile && !motion) view.printLine(view.statusText(StatusPart::Activity));

    int code = view.failureCode();
    if (motion) code = reportMotionEnd(*motion, view, code);
    if (stream) code = reportStreamEnd(*stream, sinks.streamFramesDropped(engine), view, settings, size, code);
    if (webcam) code = reportWebcamEnd(*webcam, watch, view, size, fps, code);
    if (!stream && !webcam && view.cameraGone()) {
        view.printLine("vistrel: camera \"" + camera->name() + "\" went away; the recording ended");
        if (code == 0) code = kExitCameraError;
    }
    connection.disconnect();
    const int result = nameFiles(engine, verb == Verb::Record ? stdout : nullptr, view, code);
    waitForBeep();  // the end of a timed recording is heard, or given up within about a second
    return result;
}

}  // namespace

int record(const std::vector<std::string>& args) { return runCapture(args, RecordOptions::Verb::Record); }

int stream(const std::vector<std::string>& args) { return runCapture(args, RecordOptions::Verb::Stream); }

int webcam(const std::vector<std::string>& args) { return runCapture(args, RecordOptions::Verb::Webcam); }

}  // namespace vistrel::cli
