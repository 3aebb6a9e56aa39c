/*
 * Turns the words after a recording verb into a RecordOptions and lays them over an AppSettings.
 * parse() looks each option up in one table whose pointers to members say where a value goes and
 * how it is read, then checks the combinations, so a rule can compare options whatever order they
 * came in. applyTo() is for options that parse() accepted with an empty string; it writes what was
 * given and leaves the other settings as they were. checkSizeForEncoder() comes after it, since it
 * needs the encoder and size that result.
 */
#include "cli/RecordOptions.h"

#include <charconv>
#include <climits>
#include <filesystem>
#include <utility>
#include <variant>

#include "app/AppSettings.h"
#include "app/PictureSize.h"
#include "capture/CaptureEngine.h"
#include "capture/CompressorCatalog.h"
#include "capture/ContainerEncoders.h"
#include "capture/MotionDetector.h"
#include "capture/MotionSink.h"
#include "encoder/InternalEncoder.h"

namespace vistrel::cli {

namespace {

using Flag = bool RecordOptions::*;
using Number = std::optional<int> RecordOptions::*;
using Text = std::optional<std::string> RecordOptions::*;
using Settings = std::vector<ControlSetting> RecordOptions::*;

// One option of --record. Numbers carry the range the Capture Settings dialog enforces.
struct OptionRule {
    const char* name;
    // The alternative held here decides how parse() reads the option: a Flag takes no value, a
    // Number is checked against min and max, a Text is stored as typed, and Settings collects
    // repeats. The range means nothing for the other kinds.
    std::variant<Flag, Number, Text, Settings> target;
    int min = 0;
    int max = 0;
};

constexpr int kMinQuality = 0;  // the dialog's quality slider
constexpr int kMaxQuality = 6;

// A new option of an existing kind needs a member and a row here; parse() has no code per option.
// The table is built on the first call and lives until the program ends, so the pointers
// findOption() hands out stay valid.
const std::vector<OptionRule>& optionTable() {
    static const std::vector<OptionRule> table = {
        {"--camera", &RecordOptions::camera},
        {"--seconds", &RecordOptions::seconds, 1, INT_MAX},
        {"--fps", &RecordOptions::fps, CaptureEngine::kMinFps, CaptureEngine::kMaxFps},
        {"--quality", &RecordOptions::quality, kMinQuality, kMaxQuality},
        {"--encoder", &RecordOptions::encoder},
        {"--encoder-options", &RecordOptions::encoderOptions},
        {"--compensation", &RecordOptions::compensation},
        {"--mark", &RecordOptions::mark},
        {"--size", &RecordOptions::size},
        {"--countdown", &RecordOptions::countdown, 1, INT_MAX},
        {"--aeaf", &RecordOptions::aeaf},
        {"--reconnect", &RecordOptions::reconnect},
        {"--output", &RecordOptions::output},
        {"--folder", &RecordOptions::folder},
        {"--name", &RecordOptions::name},
        {"--profile", &RecordOptions::profile},
        {"--audio", &RecordOptions::audio},
        {"--format", &RecordOptions::format},
        {"--container", &RecordOptions::container},
        {"--set", &RecordOptions::controls},
        {"--stream", &RecordOptions::stream},
        {"--webcam", &RecordOptions::webcam},
        {"--interval", &RecordOptions::interval, CaptureEngine::kMinInterval, CaptureEngine::kMaxInterval},
        {"--motion", &RecordOptions::motion},
        {"--sensitivity", &RecordOptions::sensitivity, MotionDetector::kMinSensitivity,
         MotionDetector::kMaxSensitivity},
        {"--pre", &RecordOptions::preRoll, 0, MotionSink::kMaxRollSeconds},
        {"--post", &RecordOptions::postRoll, 1, MotionSink::kMaxRollSeconds},
    };
    return table;
}

// Names match whole and in their exact case: neither "--sec" nor "--FPS" finds a rule. Null means
// unknown.
const OptionRule* findOption(const std::string& name) {
    for (const OptionRule& rule : optionTable())
        if (name == rule.name) return &rule;
    return nullptr;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A whole decimal number within the option's range.
std::string parseNumber(const OptionRule& rule, const std::string& value, int& number) {
    const char* first = value.data();
    const char* last = first + value.size();
    // Wider than int, so that 3000000000 can still be compared with the range before the cast
    // below.
    long long parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // An end short of last means trailing characters, as in "30s"; from_chars also refuses a
    // leading plus sign or space. A number too big for long long still has its digits consumed, so
    // it passes here and is reported as out of range next.
    if (value.empty() || end != last || error == std::errc::invalid_argument)
        return std::string(rule.name) + ": " + quoted(value) + " is not a whole number";
    if (error == std::errc::result_out_of_range || parsed < rule.min || parsed > rule.max)
        return std::string(rule.name) + ": " + value + " is out of range (" + std::to_string(rule.min) + " to " +
               std::to_string(rule.max) + ")";
    number = static_cast<int>(parsed);
    return {};
}

// --container and --output's extension agree, and an MP4 or Matroska file gets one of its encoders.
std::string checkFileType(const RecordOptions& options) {
    // Refused first, so that a null from fileType() below cannot stem from a misspelt --container.
    if (options.container && !ContainerEncoders::fileTypeByKey(*options.container))
        return "--container: " + quoted(*options.container) + " is not avi, mp4 or mkv";
    const FileTypeEntry* named = options.output ? ContainerEncoders::fileTypeOfName(*options.output) : nullptr;
    const FileTypeEntry* type = options.fileType();
    // Entries are compared by address. --container mp4 with --output clip.avi gives two different
    // entries and is refused; without --container both come from the same lookup.
    if (named && type != named) return "--output: " + quoted(*options.output) + " is no " + type->name + " file name";
    if (!type || !usesContainerFile(type->choice)) return {};
    // From here on the command line itself has chosen a container file, whose encoders go by a
    // fixed set of keys and take no option text.
    if (options.encoderOptions) return "--encoder-options is for AVI files";
    if (options.encoder && ContainerEncoders::byKey(*options.encoder) < 0)
        return "--encoder: " + quoted(*options.encoder) + " is not h264, hevc, av1 or camera for " + type->name;
    return {};
}

std::string checkCombination(const RecordOptions& options) {
    // What counts is that an option was given, not its content, so even an empty --folder clashes
    // with --output.
    if (options.output && (options.folder || options.name))
        return "--output cannot be combined with --folder or --name";
    // A path ending in a slash, such as "clips/", has an empty filename(), and so has an empty
    // argument.
    if (options.output && std::filesystem::path(*options.output).filename().empty())
        return "--output: " + quoted(*options.output) + " names no file";
    if (options.encoder && options.encoder->empty()) return "--encoder: the name is empty";
    if (options.size && !parsePictureSizeArgument(*options.size))
        return "--size: " + quoted(*options.size) + " is not classic, camera or WIDTHxHEIGHT (even, 16 to " +
               std::to_string(PictureSize::kLargestSide) + ")";
    // Comes before checkFileType(), so option text without an external encoder gets this message
    // even for an MP4 file.
    if (options.encoderOptions && (!options.encoder || *options.encoder == RecordOptions::kInternalEncoder))
        return "--encoder-options needs --encoder with an FFmpeg encoder's name";
    return checkFileType(options);
}

// The motion trigger records files of its own, through the internal encoder, without sound.
std::string checkMotionCombination(const RecordOptions& options, RecordOptions::Verb verb) {
    // Presence counts, not the value: --pre 0 is a given option and needs --motion too.
    const bool rollGiven = options.sensitivity || options.preRoll || options.postRoll;
    if (rollGiven && !options.motion) return "--sensitivity, --pre and --post are options of --motion";
    if (!options.motion) return {};
    if (verb != RecordOptions::Verb::Record) return "--motion is an option of --record";
    if (options.interval) return "--motion cannot be combined with --interval";
    // --encoder internal and, below, --audio none only spell out what the motion trigger does
    // anyway, so they pass.
    if (options.encoder && *options.encoder != RecordOptions::kInternalEncoder)
        return "--motion records through the internal encoder: leave out --encoder";
    if (options.audio && *options.audio != "none") return "--motion records no sound: leave out --audio";
    return {};
}

// What only --stream takes, and what a stream or the webcam takes only together with a file.
std::string checkStreamCombination(const RecordOptions& options, RecordOptions::Verb verb) {
    using Verb = RecordOptions::Verb;
    // streams() looks at both the verb and the flag: --webcam --stream --format mjpeg passes,
    // --webcam --format mjpeg does not.
    if (!options.streams(verb) && options.format) return "--format is an option of --stream";
    if (verb == Verb::Record && (options.stream || options.webcam))
        return "--record names its files on standard output: use --stream or --webcam with --output";
    // The verb arrives apart from the args, so the flag being set means a second mention.
    if (verb == Verb::Stream && options.stream) return "--stream is given twice";
    if (verb == Verb::Webcam && options.webcam) return "--webcam is given twice";
    if (verb == Verb::Record) return {};
    if (options.format && *options.format != "y4m" && *options.format != RecordOptions::kMjpegStream)
        return "--format: " + quoted(*options.format) + " is not y4m or mjpeg";
    if (options.namesFile()) return {};
    // These options act on the file alone, so without one they are refused instead of ignored. The
    // first in this order is named: --quality 3 with --audio none reports --quality.
    const std::pair<bool, const char*> fileOnly[] = {
        {options.encoder.has_value(), "--encoder"},
        {options.encoderOptions.has_value(), "--encoder-options"},
        {options.quality.has_value(), "--quality"},
        {options.audio.has_value(), "--audio"},
    };
    for (const auto& [given, name] : fileOnly)
        if (given) return std::string(name) + " is for the file: add --output, or --folder and --name";
    return {};
}

// The length test comes first because the subtraction would wrap for a shorter name. Only the name
// is lowered, so the extension has to be in lower case already: with ".avi", "Clip.AVI" matches.
bool endsWithExtension(const std::string& name, const std::string& extension) {
    if (name.size() < extension.size()) return false;
    std::string tail = name.substr(name.size() - extension.size());
    // The cast matters: tolower() is undefined for negative values other than EOF, and a plain
    // char holding a UTF-8 byte can be negative.
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == extension;
}

}  // namespace

// Chooses between two verbs only; the webcam needs the overload that takes a Verb.
std::string RecordOptions::parse(const std::vector<std::string>& args, RecordOptions& out, bool stream) {
    return parse(args, out, stream ? Verb::Stream : Verb::Record);
}

std::string RecordOptions::parse(const std::vector<std::string>& args, RecordOptions& out, Verb verb) {
    // Indexed by Verb, so the order has to follow the enum's.
    static const char* const kVerbNames[] = {" for --record", " for --stream", " for --webcam"};
    // Starting from defaults keeps an earlier parse from showing through. After an error, out
    // holds what was read up to then.
    out = RecordOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first equals sign only: "--set=NAME=5" becomes "--set" and "NAME=5".
        // "--name=" yields an empty value, which counts as given.
        if (const size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRule* rule = findOption(name);
        if (!rule) return "unknown option " + quoted(args[i]) + kVerbNames[static_cast<int>(verb)];

        if (const Flag* flag = std::get_if<Flag>(&rule->target)) {
            // Refusing a value keeps "--mark=0" from switching the flag on.
            if (value) return name + " takes no value";
            out.*(*flag) = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size()) return name + " needs a value";
            // Advancing i consumes the next word as the value whatever it looks like, even one
            // that begins with two dashes.
            value = args[++i];
        }
        if (const Number* number = std::get_if<Number>(&rule->target)) {
            int parsed = 0;
            if (std::string error = parseNumber(*rule, *value, parsed); !error.empty()) return error;
            out.*(*number) = parsed;
        } else if (const Settings* settings = std::get_if<Settings>(&rule->target)) {
            const std::string& setting = *value;
            const size_t equals = setting.find('=');
            // An empty name is refused, an empty value is not: "NAME=" passes, and "NAME=a=b"
            // gives the value "a=b".
            if (equals == 0 || equals == std::string::npos) return name + ": " + quoted(setting) + " is not NAME=VALUE";
            (out.*(*settings)).push_back({setting.substr(0, equals), setting.substr(equals + 1)});
        } else {
            // Text is the only kind left, so get() cannot throw. As with numbers, a repeated
            // option keeps its last value, whereas --set adds an entry each time.
            out.*std::get<Text>(rule->target) = *value;
        }
    }
    // The first check that fails supplies the message. The rules that do not depend on the verb
    // come first.
    if (std::string error = checkCombination(out); !error.empty()) return error;
    if (std::string error = checkMotionCombination(out, verb); !error.empty()) return error;
    return checkStreamCombination(out, verb);
}

const FileTypeEntry* RecordOptions::fileType() const {
    // --container decides alone, even when its key finds nothing; the output name is looked at
    // only without it.
    if (container) return ContainerEncoders::fileTypeByKey(*container);
    return output ? ContainerEncoders::fileTypeOfName(*output) : nullptr;
}

void RecordOptions::applyTo(AppSettings& settings) const {
    const FileTypeEntry* type = fileType();
    // Written first because the encoder and output steps below read settings.file_type, which by
    // then is the option's type or else the profile's.
    if (type) settings.file_type = type->choice;
    if (fps) settings.codec_fps = *fps;
    if (quality) settings.codec_quality = *quality;
    // The number alone would leave the feature on or off as the profile has it, so its switch is
    // set too; interval and countdown work the same way.
    if (seconds) {
        settings.stop_capture = 1;
        settings.stop_capture_interval = *seconds;
    }
    if (interval) {
        settings.timelapse = 1;
        settings.timelapse_interval = *interval;
    }
    // Flags can only switch a feature on: without --motion the profile's choice stands.
    if (motion) settings.motion_trigger = 1;
    if (sensitivity) settings.motion_sensitivity = *sensitivity;
    if (preRoll) settings.motion_pre_roll = *preRoll;
    if (postRoll) settings.motion_post_roll = *postRoll;
    if (countdown) {
        settings.pause_before_capture = 1;
        settings.pause_interval = *countdown;
    }
    if (compensation) settings.frames_compensation = 1;
    if (mark) settings.mark_artificial_frames = 1;
    if (aeaf) settings.aeaf_on_start_capture = 1;
    if (reconnect) settings.reconnect = 1;
    // Only the text was kept, so it is parsed again; after a successful parse() a given size
    // yields a value here.
    if (const auto picture = size ? parsePictureSizeArgument(*size) : std::nullopt) {
        settings.picture_size = picture->choice;
        settings.fixedPictureSize = picture->fixed;
    }

    // The resulting file type picks the field: a container file stores the encoder in file_encoder
    // and leaves codec_type alone, other files choose between the internal encoder (0) and an
    // external one (1).
    if (encoder && usesContainerFile(settings.file_type)) {
        settings.file_encoder = ContainerEncoders::byKey(*encoder);
    } else if (encoder && *encoder == kInternalEncoder) {
        settings.codec_type = 0;
    } else if (encoder) {
        CompressorChoice choice;
        choice.encoder = *encoder;
        // Options not given go in as empty text; they are not taken from the profile.
        choice.optionText = encoderOptions.value_or("");
        CompressorCatalog::store(choice, settings.compressorOptions);
        settings.codec_type = 1;
    }

    if (output) {
        // The engine adds the file type's extension to the template and never overwrites: a
        // taken name gets " [n]".
        const std::filesystem::path path(*output);
        // With an extension of ".avi", "clips/Run.AVI" becomes folder "clips" and template "Run".
        // Left on, the extension would appear twice, since the engine adds its own. A bare
        // "Run.avi" gives an empty folder.
        std::string fileName = path.filename().string();
        const std::string extension = ContainerEncoders::fileType(settings.file_type).extension;
        if (endsWithExtension(fileName, extension)) fileName.resize(fileName.size() - extension.size());
        settings.output_folder = path.parent_path().string();
        settings.file_format = fileName;
    }
    // "none" is stored as an empty source; other names, "default" included, go through as typed.
    if (audio) settings.sound_source = *audio == "none" ? std::string() : *audio;
    // Either may come alone: --folder without --name keeps the profile's template.
    if (folder) settings.output_folder = *folder;
    if (name) settings.file_format = *name;
}

std::string RecordOptions::checkSizeForEncoder(const AppSettings& applied) const {
    const PictureSize fixed = applied.fixedPictureSize;
    // Only a size given as an option is judged; one that comes from the profile passes, and so
    // does any size with an external codec.
    if (!size || usesExternalCodec(applied.codec_type) || InternalEncoder::takesPictureSize(fixed.width, fixed.height))
        return {};
    return "--size: " + quoted(*size) + " is larger than the internal encoder takes (sides up to " +
           std::to_string(InternalEncoder::kLargestSide) + "); an FFmpeg encoder (--encoder) may take it";
}

// The ranges are typed by hand, so a change to a limit in optionTable() has to be repeated in
// these texts.
const char* RecordOptions::synopsis() {
    return "[--camera NAME|INDEX|ptpip:ADDRESS[:PORT[:PORT]]] [--seconds N] [--fps 1-1000]\n"
           "                        [--quality 0-6] [--encoder internal|FFMPEG_NAME] [--encoder-options TEXT] "
           "[--compensation]\n"
           "                        [--mark] [--size classic|camera|WxH] [--countdown N] [--aeaf] [--reconnect]\n"
           "                        [--output FILE | --folder DIR --name TEMPLATE] [--audio NAME|default|none]\n"
           "                        [--container avi|mp4|mkv] [--profile FILE] [--set NAME=VALUE ...]\n"
           "                        [--interval SECONDS | --motion [--sensitivity 1-100] [--pre S] [--post S]]";
}

// The encoder, quality and audio options sit inside the file option's brackets, as
// checkStreamCombination() refuses them without a file.
const char* RecordOptions::streamSynopsis() {
    return "[--camera NAME|INDEX|ptpip:ADDRESS[:PORT[:PORT]]] [--format y4m|mjpeg] [--fps 1-1000]\n"
           "                        [--size classic|camera|WxH] [--seconds N] [--compensation] [--mark] [--countdown "
           "N]\n"
           "                        [--aeaf] [--reconnect] [--profile FILE] [--output FILE | --folder DIR --name "
           "TEMPLATE\n"
           "                        [--quality 0-6] [--encoder internal|FFMPEG_NAME] [--encoder-options TEXT]\n"
           "                        [--audio NAME|default|none]] [--webcam] [--set NAME=VALUE ...]\n"
           "                        [--interval SECONDS]";
}

// --format is nested under --stream because a webcam run accepts it only along with that flag.
const char* RecordOptions::webcamSynopsis() {
    return "[--camera NAME|INDEX|ptpip:ADDRESS[:PORT[:PORT]]] [--size WxH|classic|camera] [--fps 1-1000]\n"
           "                        [--seconds N] [--compensation] [--mark] [--aeaf] [--reconnect] [--profile FILE]\n"
           "                        [--output FILE | --folder DIR --name TEMPLATE [--quality 0-6]\n"
           "                        [--encoder internal|FFMPEG_NAME] [--encoder-options TEXT] [--audio "
           "NAME|default|none]]\n"
           "                        [--stream [--format y4m|mjpeg]] [--interval SECONDS]";
}

}  // namespace vistrel::cli
