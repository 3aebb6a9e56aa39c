// The options of vistrel --record: what they parse into and how they land in the settings.

#include <gtest/gtest.h>

#include "app/AppSettings.h"
#include "capture/CompressorCatalog.h"
#include "cli/RecordOptions.h"

using namespace vistrel;
using namespace vistrel::cli;

// A value may be the next argument (--camera 2) or follow an equals sign (--seconds=10); flags
// such as --mark stand alone. parse returns the error text, so an empty string means success and
// the values can be read from o. Two of the numbers are range ends: 1000 is the highest --fps and
// 0 the lowest --quality.
TEST(RecordOptions, BothValueFormsAndEveryFlagParse) {
    RecordOptions o;
    ASSERT_EQ(RecordOptions::parse({"--camera",
                                    "2",
                                    "--seconds=10",
                                    "--fps",
                                    "1000",
                                    "--quality=0",
                                    "--encoder",
                                    "mjpeg",
                                    "--encoder-options",
                                    "q=3",
                                    "--compensation",
                                    "--mark",
                                    "--countdown",
                                    "5",
                                    "--aeaf",
                                    "--folder",
                                    "/x",
                                    "--name=n%Y",
                                    "--profile",
                                    "p.ini"},
                                   o),
              "");
    // The camera is compared as text even when it looks like a number, while seconds, fps, quality
    // and countdown come out as numbers.
    EXPECT_EQ(o.camera, "2");
    EXPECT_EQ(o.seconds, 10);
    EXPECT_EQ(o.fps, 1000);
    EXPECT_EQ(o.quality, 0);
    EXPECT_EQ(o.encoder, "mjpeg");
    EXPECT_EQ(o.encoderOptions, "q=3");
    EXPECT_TRUE(o.compensation && o.mark && o.aeaf);
    EXPECT_EQ(o.countdown, 5);
    EXPECT_EQ(o.folder, "/x");
    // The name is kept as typed: parsing does not expand the %Y.
    EXPECT_EQ(o.name, "n%Y");
    EXPECT_EQ(o.profile, "p.ini");
    // Without --output this tests false although --folder and --name are set: parse does not join
    // those two into an output path.
    EXPECT_FALSE(o.output);
}

// A refusal comes back as the return value of parse. The whole text is compared, so a range or
// wording changed in the parser has to be changed here too.
TEST(RecordOptions, ErrorsNameTheOptionAndItsRange) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Several rows sit on an edge. 99999999999 does not fit 32 bits, yet it is reported as out of
    // range with its digits intact, neither wrapped nor called a non-number. "3s" is refused whole
    // rather than read as 3, "/tmp/" leaves nothing after its last slash, and 641 is odd, so
    // 641x480 fails although both sides lie between 16 and 8192.
    const Case cases[] = {
        {{"--fps", "0"}, "--fps: 0 is out of range (1 to 1000)"},
        {{"--quality=7"}, "--quality: 7 is out of range (0 to 6)"},
        {{"--seconds", "99999999999"}, "--seconds: 99999999999 is out of range (1 to 2147483647)"},
        {{"--countdown", "3s"}, "--countdown: \"3s\" is not a whole number"},
        {{"--fps", ""}, "--fps: \"\" is not a whole number"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--mark=yes"}, "--mark takes no value"},
        {{"-fps", "3"}, "unknown option \"-fps\" for --record"},
        {{"--output", "/tmp/"}, "--output: \"/tmp/\" names no file"},
        {{"--output", "a.avi", "--name", "b"}, "--output cannot be combined with --folder or --name"},
        {{"--encoder", "internal", "--encoder-options", "q=1"},
         "--encoder-options needs --encoder with an FFmpeg encoder's name"},
        {{"--size", "641x480"}, "--size: \"641x480\" is not classic, camera or WIDTHxHEIGHT (even, 16 to 8192)"},
    };
    for (const Case& c : cases) {
        RecordOptions o;
        EXPECT_EQ(RecordOptions::parse(c.args, o), c.error) << c.args[0];
    }
}

// Options are laid over the settings a profile holds, so applyTo may write only what was given.
// Four fields get values first; --quality 3 must then change codec_quality and leave those four as
// they were.
TEST(RecordOptions, UnsetOptionsKeepTheProfilesSettings) {
    AppSettings settings;
    settings.codec_fps = 12;
    settings.codec_type = 1;
    settings.output_folder = "/videos";
    settings.stop_capture = 1;
    RecordOptions o;
    ASSERT_EQ(RecordOptions::parse({"--quality", "3"}, o), "");
    o.applyTo(settings);
    EXPECT_EQ(settings.codec_fps, 12);
    EXPECT_EQ(settings.codec_type, 1);
    EXPECT_EQ(settings.output_folder, "/videos");
    EXPECT_EQ(settings.stop_capture, 1);
    EXPECT_EQ(settings.codec_quality, 3);
}

// Some options write two fields: --seconds 7 sets the switch stop_capture to 1 and
// stop_capture_interval to 7, and --countdown 4 does the same with pause_before_capture and
// pause_interval. A switch left at 0 would make its interval look set without being in force.
TEST(RecordOptions, ValuesLandInTheirSettings) {
    AppSettings settings;
    RecordOptions o;
    ASSERT_EQ(RecordOptions::parse({"--seconds", "7", "--countdown", "4", "--fps", "15", "--compensation", "--mark",
                                    "--encoder", "mjpeg", "--encoder-options", "q=3", "--output", "/v/clip.AVI"},
                                   o),
              "");
    // Set by hand because the arguments leave out --aeaf; applyTo must then leave this 0 alone.
    settings.aeaf_on_start_capture = 0;
    o.applyTo(settings);
    EXPECT_EQ(settings.stop_capture, 1);
    EXPECT_EQ(settings.stop_capture_interval, 7);
    EXPECT_EQ(settings.pause_before_capture, 1);
    EXPECT_EQ(settings.pause_interval, 4);
    EXPECT_EQ(settings.codec_fps, 15);
    EXPECT_EQ(settings.frames_compensation, 1);
    EXPECT_EQ(settings.mark_artificial_frames, 1);
    EXPECT_EQ(settings.aeaf_on_start_capture, 0);  // --aeaf only switches it on
    EXPECT_EQ(settings.codec_type, 1);
    // The encoder's name and its option text are stored together in compressorOptions, so they are
    // read back through choiceOf instead of being compared in their stored form.
    const CompressorChoice choice = CompressorCatalog::choiceOf(settings.compressorOptions);
    EXPECT_EQ(choice.encoder, "mjpeg");
    EXPECT_EQ(choice.optionText, "q=3");
    // The engine adds ".avi" itself.
    EXPECT_EQ(settings.output_folder, "/v");
    // /v/clip.AVI is split at its last slash and the extension is dropped whatever its case; if it
    // were kept, the file would be named clip.AVI.avi.
    EXPECT_EQ(settings.file_format, "clip");

    // The same o and settings serve again. parse starts afresh: had q=3 stayed from the first
    // call, --encoder internal would be refused beside it. settings still holds the first values,
    // so codec_type has to go from 1 back to 0 and the folder from /v to empty.
    ASSERT_EQ(RecordOptions::parse({"--encoder", "internal", "--output", "take"}, o), "");
    o.applyTo(settings);
    EXPECT_EQ(settings.codec_type, 0);
    EXPECT_EQ(settings.output_folder, "");  // the current folder
    EXPECT_EQ(settings.file_format, "take");
}

// A WIDTHxHEIGHT size has no picture_size value of its own: it is stored as kPictureSizeClassic
// with fixedPictureSize filled in. Code that reads picture_size alone therefore cannot tell
// 1280x720 from classic. For the words camera and classic the fixed size must stay empty.
TEST(RecordOptions, SizeChoosesThePictureSizeForTheRun) {
    struct Case {
        const char* word;
        int32_t choice;
        PictureSize fixed;
    };
    for (const Case& c : {Case{"camera", kPictureSizeCamera, {}}, Case{"classic", kPictureSizeClassic, {}},
                          Case{"1280x720", kPictureSizeClassic, {1280, 720}}}) {
        SCOPED_TRACE(c.word);
        AppSettings settings;
        settings.picture_size = 5;  // whatever the profile holds
        RecordOptions o;
        ASSERT_EQ(RecordOptions::parse({"--size", c.word}, o), "");
        o.applyTo(settings);
        EXPECT_EQ(settings.picture_size, c.choice);
        EXPECT_EQ(settings.fixedPictureSize, c.fixed);
    }
    // Without --size, applyTo must leave the size already in the settings.
    AppSettings untouched;
    untouched.picture_size = kPictureSizeCamera;
    RecordOptions none;
    ASSERT_EQ(RecordOptions::parse({}, none), "");
    none.applyTo(untouched);
    EXPECT_EQ(untouched.picture_size, kPictureSizeCamera);
}

// The internal encoder's stream states a side in 13 bits: larger sizes are refused with the
// size named, whatever encoder the profile held, unless an FFmpeg encoder records.
TEST(RecordOptions, ASizeTheInternalEncoderCannotHoldIsRefused) {
    // profileCodec is the codec_type the profile brings: 0 for the internal encoder, 1 for an
    // FFmpeg one.
    struct Case {
        std::vector<std::string> args;
        int32_t profileCodec;
        std::string error;
    };
    const std::string tooLarge =
        " is larger than the internal encoder takes (sides up to 8190); an FFmpeg "
        "encoder (--encoder) may take it";
    // 13 bits end at 8191, and as sides must be even, 8190 is the largest that passes. One side
    // too large is enough for a refusal. In the third row --encoder internal turns the profile's 1
    // into 0, so the size is refused; in the fifth --encoder mjpeg turns 0 into 1, so it passes.
    const Case cases[] = {
        {{"--size", "8192x16"}, 0, "--size: \"8192x16\"" + tooLarge},
        {{"--size", "16x8192"}, 0, "--size: \"16x8192\"" + tooLarge},
        {{"--size", "8192x16", "--encoder", "internal"}, 1, "--size: \"8192x16\"" + tooLarge},
        {{"--size", "8190x8190"}, 0, ""},
        {{"--size", "8192x16", "--encoder", "mjpeg"}, 0, ""},
        {{"--size", "8192x16"}, 1, ""},  // the profile's FFmpeg encoder
        {{"--size", "camera"}, 0, ""},   // the camera's size is known only once it sends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        AppSettings settings;
        settings.codec_type = c.profileCodec;
        RecordOptions o;
        // parse accepts 8192 because it is not given the profile's encoder. checkSizeForEncoder
        // judges by the settings, so it has to come after applyTo; before that, codec_type would
        // still be the profile's even when --encoder names another.
        ASSERT_EQ(RecordOptions::parse(c.args, o), "");
        o.applyTo(settings);
        EXPECT_EQ(o.checkSizeForEncoder(settings), c.error);
    }
}

// --stream takes --record's options and --format; the encoding options only beside a file.
TEST(RecordOptions, StreamTakesItsFormatAndTheFileOptionsOnlyWithAFile) {
    // stream becomes the third argument of parse: true for --stream, false for --record, which is
    // also what leaving it out means.
    struct Case {
        std::vector<std::string> args;
        bool stream;
        std::string error;
    };
    // --size and --fps shape the stream itself and need no file, while --encoder, --quality and
    // --audio are refused without one. The second row gives --encoder and --audio beside --output
    // and passes.
    const Case cases[] = {
        {{"--format", "mjpeg", "--size", "1280x720", "--fps", "30"}, true, ""},
        {{"--format=y4m", "--output", "a.avi", "--encoder", "mjpeg", "--audio", "none"}, true, ""},
        {{"--format", "mjpeg"}, false, "--format is an option of --stream"},
        {{"--format", "h264"}, true, "--format: \"h264\" is not y4m or mjpeg"},
        {{"--encoder", "ffv1"}, true, "--encoder is for the file: add --output, or --folder and --name"},
        {{"--quality", "3"}, true, "--quality is for the file: add --output, or --folder and --name"},
        {{"--audio", "default"}, true, "--audio is for the file: add --output, or --folder and --name"},
        {{"--loop"}, true, "unknown option \"--loop\" for --stream"},
    };
    for (const Case& c : cases) {
        RecordOptions o;
        EXPECT_EQ(RecordOptions::parse(c.args, o, c.stream), c.error) << c.args[0];
    }
    // namesFile follows the latest parse: --folder alone is enough to make it true, and parsing
    // the same o again without it must forget the folder.
    RecordOptions o;
    ASSERT_EQ(RecordOptions::parse({"--format", "mjpeg", "--folder", "/v"}, o, true), "");
    EXPECT_EQ(o.format, "mjpeg");
    EXPECT_TRUE(o.namesFile());
    ASSERT_EQ(RecordOptions::parse({"--fps", "5"}, o, true), "");
    EXPECT_FALSE(o.namesFile());
}

// The stream and the webcam together, named either way round; --record, which names its files on
// standard output, takes neither.
TEST(RecordOptions, StreamAndWebcamTogether) {
    using Verb = RecordOptions::Verb;
    // streams and shares are the answers expected from the verb and the options together, so
    // either may come from the verb or from the other option beside it.
    struct Case {
        std::vector<std::string> args;
        Verb verb;
        std::string error;
        bool streams, shares;
    };
    // The verb already stands for its own option, so --stream under Verb::Stream counts as given
    // twice. Under Verb::Webcam, --format is refused until --stream is added, because it describes
    // the stream and not the webcam.
    const Case cases[] = {
        {{"--stream", "--format", "mjpeg"}, Verb::Webcam, "", true, true},
        {{"--webcam", "--format", "y4m"}, Verb::Stream, "", true, true},
        {{"--size", "640x480"}, Verb::Webcam, "", false, true},
        {{"--format", "mjpeg"}, Verb::Webcam, "--format is an option of --stream", false, true},
        {{"--stream"}, Verb::Stream, "--stream is given twice", true, false},
        {{"--webcam"}, Verb::Webcam, "--webcam is given twice", false, true},
        {{"--webcam", "--output", "a.avi"},
         Verb::Record,
         "--record names its files on standard output: use --stream or --webcam with --output",
         false,
         true},
    };
    for (const Case& c : cases) {
        RecordOptions o;
        EXPECT_EQ(RecordOptions::parse(c.args, o, c.verb), c.error) << c.args[0];
        // A refused row ends here: streams and shares are compared only for rows that parse.
        if (!c.error.empty()) continue;
        EXPECT_EQ(o.streams(c.verb), c.streams) << c.args[0];
        EXPECT_EQ(o.sharesWebcam(c.verb), c.shares) << c.args[0];
    }
}

// The file type comes from --container or from --output's extension; the encoder then names one
// of that file type's, and the AVI's options keep what they had.
TEST(RecordOptions, ContainerOrOutputExtensionChoosesTheFileType) {
    struct Case {
        std::vector<std::string> args;
        int32_t fileType;
        int32_t fileEncoder;
        std::string fileFormat;
    };
    // fileEncoder is 0 without --encoder, 1 for libx265, 2 for av1 and 3 for camera. The file type
    // is recognised in upper or lower case. Only the last extension counts, so clip.mp4.avi is an
    // AVI file named clip.mp4, and /v/clip needs no extension once --container gives the type.
    const Case cases[] = {
        {{"--output", "/v/clip.MP4"}, kFileTypeMp4, 0, "clip"},
        {{"--output", "/v/clip.mkv", "--encoder", "camera"}, kFileTypeMkv, 3, "clip"},
        {{"--container", "mkv", "--output", "/v/clip", "--encoder", "libx265"}, kFileTypeMkv, 1, "clip"},
        {{"--container", "MP4", "--folder", "/v", "--name", "take", "--encoder", "av1"}, kFileTypeMp4, 2, "take"},
        {{"--container", "avi", "--output", "/v/clip.avi"}, kFileTypeAvi, 0, "clip"},
        {{"--output", "/v/clip.mp4.avi"}, kFileTypeAvi, 0, "clip.mp4"},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.file_type = kFileTypeMkv;  // the profile's, overridden
        RecordOptions o;
        ASSERT_EQ(RecordOptions::parse(c.args, o), "") << c.args[1];
        o.applyTo(settings);
        EXPECT_EQ(settings.file_type, c.fileType) << c.args[1];
        EXPECT_EQ(settings.file_encoder, c.fileEncoder) << c.args[1];
        EXPECT_EQ(settings.file_format, c.fileFormat) << c.args[1];
        // codec_type belongs to the AVI encoders: for MP4 and MKV, --encoder must write
        // file_encoder and leave this at 0.
        EXPECT_EQ(settings.codec_type, 0) << c.args[1];
    }

    // The file type decides which encoder names are valid, so mpeg4 is refused for MP4. When
    // --container and the extension of --output disagree, the run is refused; neither wins over
    // the other. --encoder-options is refused for MKV even beside a valid encoder.
    const std::pair<std::vector<std::string>, std::string> errors[] = {
        {{"--container", "mov"}, "--container: \"mov\" is not avi, mp4 or mkv"},
        {{"--container", "mp4", "--output", "a.mkv"}, "--output: \"a.mkv\" is no MP4 file name"},
        {{"--output", "a.mp4", "--encoder", "mpeg4"}, "--encoder: \"mpeg4\" is not h264, hevc, av1 or camera for MP4"},
        {{"--output", "a.mkv", "--encoder", "h264", "--encoder-options", "crf=3"},
         "--encoder-options is for AVI files"},
    };
    for (const auto& [args, error] : errors) {
        RecordOptions o;
        EXPECT_EQ(RecordOptions::parse(args, o), error);
    }
}

// --interval with every verb; --motion with --record alone, its own options only beside it, and
// neither with the time-lapse nor with what its files do not take.
TEST(RecordOptions, IntervalAndMotionTriggerOptions) {
    using Verb = RecordOptions::Verb;
    struct Case {
        std::vector<std::string> args;
        Verb verb;
        std::string error;
    };
    // The low ends differ: --pre may be 0, while --post and --sensitivity start at 1. 86400, 100
    // and 600 are top values that still pass; 101 is one too many. The motion options depend on
    // --motion itself, so --pre alone is refused even with a value in range.
    const Case cases[] = {
        {{"--interval", "86400"}, Verb::Stream, ""},
        {{"--interval=5"}, Verb::Webcam, ""},
        {{"--interval", "0"}, Verb::Record, "--interval: 0 is out of range (1 to 86400)"},
        {{"--motion", "--sensitivity", "100", "--pre", "0", "--post", "600"}, Verb::Record, ""},
        {{"--motion", "--sensitivity", "101"}, Verb::Record, "--sensitivity: 101 is out of range (1 to 100)"},
        {{"--motion", "--post", "0"}, Verb::Record, "--post: 0 is out of range (1 to 600)"},
        {{"--pre", "3"}, Verb::Record, "--sensitivity, --pre and --post are options of --motion"},
        {{"--motion"}, Verb::Stream, "--motion is an option of --record"},
        {{"--motion", "--interval", "2"}, Verb::Record, "--motion cannot be combined with --interval"},
        {{"--motion", "--encoder", "mjpeg"},
         Verb::Record,
         "--motion records through the internal encoder: leave out --encoder"},
        {{"--motion", "--audio", "default"}, Verb::Record, "--motion records no sound: leave out --audio"},
    };
    // Both the first and the last argument are printed, since many rows begin with --motion and
    // the first alone would not tell them apart.
    for (const Case& c : cases) {
        RecordOptions o;
        EXPECT_EQ(RecordOptions::parse(c.args, o, c.verb), c.error) << c.args[0] << " " << c.args.back();
    }

    // Both runs share o and settings. The second parse can succeed only because it drops the first
    // one's --interval, which --motion does not allow beside it. motion_trigger has to be 0 after
    // the first run and 1 after the second.
    AppSettings settings;
    RecordOptions o;
    ASSERT_EQ(RecordOptions::parse({"--interval", "30"}, o), "");
    o.applyTo(settings);
    EXPECT_EQ(settings.timelapse, 1);
    EXPECT_EQ(settings.timelapse_interval, 30);
    EXPECT_EQ(settings.motion_trigger, 0);
    ASSERT_EQ(RecordOptions::parse({"--motion", "--sensitivity", "80", "--pre", "4", "--post", "9"}, o), "");
    o.applyTo(settings);
    EXPECT_EQ(settings.motion_trigger, 1);
    EXPECT_EQ(settings.motion_sensitivity, 80);
    EXPECT_EQ(settings.motion_pre_roll, 4);
    EXPECT_EQ(settings.motion_post_roll, 9);
}
