#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel {
class AppSettings;
struct FileTypeEntry;
}  // namespace vistrel

namespace vistrel::cli {

// One --set NAME=VALUE: a camera control set after connecting, before the first tick.
struct ControlSetting {
    std::string name;
    std::string value;
};

// What `vistrel --record` was asked to do. Unset values leave the profile's settings alone.
struct RecordOptions {
    std::optional<std::string> camera;  // a listed name, or its place in the list from 1
    std::optional<int> seconds;         // automatic stop after this many seconds of video
    std::optional<int> interval;        // a time-lapse: one frame every this many seconds
    bool motion = false;                // --record only: a file for each time the picture moves
    std::optional<int> sensitivity;     // the motion trigger's 1 to 100
    std::optional<int> preRoll;         // seconds kept ahead of a move
    std::optional<int> postRoll;        // seconds recorded after the picture is still again
    std::optional<int> fps;
    std::optional<int> quality;  // the internal encoder's step 0 to 6
    // "internal" or an FFmpeg encoder's name; for an MP4 or Matroska file h264, hevc, av1 or camera
    std::optional<std::string> encoder;
    std::optional<std::string> encoderOptions;
    bool compensation = false;
    bool mark = false;
    std::optional<std::string> size;  // "classic", "camera" or "WxH"
    std::optional<int> countdown;
    bool aeaf = false;
    bool reconnect = false;             // wait for a camera that went away and record on into the next file
    std::optional<std::string> output;  // a file; excludes folder and name
    std::optional<std::string> folder;
    std::optional<std::string> name;       // a file-name template
    std::optional<std::string> profile;    // another settings file
    std::optional<std::string> audio;      // a sound source's name, "default" or "none"
    std::optional<std::string> format;     // --stream only: "y4m" or "mjpeg"
    bool stream = false;                   // after --webcam: the stream on standard output too
    bool webcam = false;                   // after --stream: the webcam too
    std::optional<std::string> container;  // "avi", "mp4" or "mkv"; else --output's extension
    std::vector<ControlSetting> controls;  // --set, in the order given

    static constexpr const char* kInternalEncoder = "internal";
    static constexpr const char* kMjpegStream = "mjpeg";

    // Which verb the options follow: a file alone, or a taker of the frames with a file
    // only when a file option names one.
    enum class Verb { Record, Stream, Webcam };

    // The words after --record (or, with `stream`, after --stream), as "--fps 30" or
    // "--fps=30". Returns "" when they are sound, else one line naming what is wrong.
    static std::string parse(const std::vector<std::string>& args, RecordOptions& out, bool stream = false);
    static std::string parse(const std::vector<std::string>& args, RecordOptions& out, Verb verb);

    // The file type asked for by --container or --output's extension; null: the profile's.
    const FileTypeEntry* fileType() const;

    // A stream writes a file beside it only when one of the file options names it.
    bool namesFile() const { return output || folder || name; }
    // Whether the run streams on standard output, and whether it shares the webcam: the verb,
    // or the other of the two named after it.
    bool streams(Verb verb) const { return verb == Verb::Stream || stream; }
    bool sharesWebcam(Verb verb) const { return verb == Verb::Webcam || webcam; }

    // The options on top of settings read from the profile, for this run only. An FFmpeg
    // encoder is stored as the external codec's options record.
    void applyTo(AppSettings& settings) const;

    // After applyTo: "" when the size asked for suits the encoder the run records with, else one
    // line naming the size (the internal encoder takes sides up to InternalEncoder::kLargestSide).
    std::string checkSizeForEncoder(const AppSettings& applied) const;

    // The usage texts --help shows after --record and --stream.
    static const char* synopsis();
    static const char* streamSynopsis();
    static const char* webcamSynopsis();
};

}  // namespace vistrel::cli
