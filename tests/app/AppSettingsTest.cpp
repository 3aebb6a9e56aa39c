/*
 * Checks how settings travel between the profile file and AppSettings, and how a priority class
 * reaches the threads. Profile tests put a file into a TempFolder, load it through ProfileStore
 * and compare the fields; those that save AppSettings also read the file as raw text, so that a
 * mistake shared by reading and writing cannot cancel itself out. Tests that change priorities run
 * in a forked child, because loading a profile also applies its priority class to the running
 * process. There a failed check becomes an exit code, which inChild turns into a test failure.
 */
#include "app/AppSettings.h"
#include "app/ProcessPriority.h"
#include "app/ProfileStore.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <sstream>
#include <thread>

using namespace vistrel;

namespace {

// The record's codes as an AVI file spells them, first letter in the lowest byte.
constexpr uint32_t kVids = 'v' | 'i' << 8 | 'd' << 16 | 's' << 24;
constexpr uint32_t kXvid = 'x' | 'v' << 8 | 'i' << 16 | 'd' << 24;
constexpr uint32_t kFlagValid = 0x8;  // the record was confirmed in the chooser

// The keys a saved profile must hold, spelled letter for letter as in the file. A setting that is
// newly saved needs its key here as well, since the number of keys is compared too. Despite the
// name the order is not checked: readIniValues returns a sorted map.
const char* const kKeyOrder[] = {"auto_aeaf",
                                 "aeaf_interval",
                                 "codec_fps",
                                 "codec_quality",
                                 "pause_before_capture",
                                 "pause_interval",
                                 "stop_capture_interval",
                                 "stop_capture",
                                 "beep",
                                 "aeaf_on_start_capture",
                                 "aeaf_after_zoom",
                                 "frame_size_stats",
                                 "frames_compensation",
                                 "mark_artificial_frames",
                                 "priority",
                                 "codec_type",
                                 "picture_size",
                                 "reconnect",
                                 "file_type",
                                 "file_encoder",
                                 "large_viewfinder",
                                 "magnifier",
                                 "magnifier_scale",
                                 "focus_peaking",
                                 "peaking_colour",
                                 "peaking_sensitivity",
                                 "zebras",
                                 "zebra_level",
                                 "histogram",
                                 "grid",
                                 "focus_score",
                                 "webcam",
                                 "webcam_width",
                                 "webcam_height",
                                 "timelapse",
                                 "timelapse_interval",
                                 "motion_trigger",
                                 "motion_sensitivity",
                                 "motion_pre_roll",
                                 "motion_post_roll",
                                 "output_folder",
                                 "file_format",
                                 "sound_source",
                                 "avi_compessor_options",
                                 "avi_compessor_params",
                                 "avi_compessor_format"};

// The profile file's top-level values as plain text, read without QSettings.
std::map<std::string, std::string> readIniValues(const std::string& text) {
    std::map<std::string, std::string> values;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Headings, empty lines and lines without an equals sign are passed over. Only the first
        // equals sign splits a line, so a value may contain more of them; quotes and escapes stay
        // as they are in the file, and a key that occurs twice keeps its last value.
        if (line.empty() || line[0] == '[' || eq == std::string::npos) continue;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Writes `body` as the keys of the [General] section and returns the path for ProfileStore.
// Escapes meant for the profile reader must reach this function with their backslashes.
std::string profileWith(const TempFolder& dir, const std::string& body) {
    return dir.write("vistrel.ini", "[General]\n" + body);
}

}  // namespace

TEST(HexCoding, EncodesHighNibbleFirstInUpperCase) {
    const uint8_t bytes[] = {0x01, 0xAB, 0xFF, 0x00, 0x9C};
    EXPECT_EQ(AppSettings::encodeHex(bytes, 3), "01ABFF");
    EXPECT_EQ(AppSettings::encodeHex(bytes, 5), "01ABFF009C");
    EXPECT_EQ(AppSettings::encodeHex(bytes, 0), "");
}

TEST(HexCoding, DecodesByTheStoredRulesAndRefusesBadLengths) {
    struct Case {
        const char* text;
        int capacity;
        int result;
        std::vector<uint8_t> bytes;  // the target afterwards, starting from 0xEE everywhere
    };
    // The odd results follow from counting a letter as its character code minus 55: 'a' (97) gives
    // 42 and 'b' gives 43. 42*16+43 is 715, and taking off 512 leaves 203, which is 0xCB.
    const Case cases[] = {
        {"01ABFF", 3, 3, {0x01, 0xAB, 0xFF}},
        {"01AB", 3, 2, {0x01, 0xAB, 0xEE}},  // shorter text fills the leading bytes only
        {"", 3, 0, {0xEE, 0xEE, 0xEE}},
        {"ABC", 3, -1, {0xEE, 0xEE, 0xEE}},       // odd length: nothing written
        {"01020304", 3, -1, {0xEE, 0xEE, 0xEE}},  // longer than the target: nothing written
        {"ab", 3, 1, {0xCB, 0xEE, 0xEE}},         // lower case is not hex: (42*16+43) mod 256
        {"G0", 3, 1, {0x00, 0xEE, 0xEE}},         // 'G' counts 16, so the byte wraps to 0
    };
    for (const Case& c : cases) {
        // Filled with 0xEE, a value that none of the texts decode to, so a byte that decodeHex
        // left alone can be told from one it wrote.
        std::vector<uint8_t> target(3, 0xEE);
        EXPECT_EQ(AppSettings::decodeHex(c.text, target.data(), c.capacity), c.result) << c.text;
        EXPECT_EQ(target, c.bytes) << c.text;
    }
}

TEST(HexCoding, EveryByteSurvivesARoundTrip) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    const std::string text = AppSettings::encodeHex(all.data(), 256);
    ASSERT_EQ(text.size(), 512u);
    std::vector<uint8_t> back(256);
    EXPECT_EQ(AppSettings::decodeHex(text, back.data(), 256), 256);
    EXPECT_EQ(back, all);
}

TEST(ProfileStore, IntegerTextsThatAreNotInt32ReadAsMissing) {
    TempFolder dir;
    // The texts sit on the borders of the rule: -2147483648 is the lowest int32 and is taken,
    // 2147483648 is one above the highest and is not. The fallback of -1 occurs nowhere in the
    // file, so getting it back means the text was refused. Quotes around a number do not count
    // against it.
    ProfileStore profile(
        profileWith(dir, "a=42\nb=-2147483648\nc=2147483648\nd=12abc\ne=\nf=0x10\ng=1.5\nh=\"7\"\ni=1,2\n"));
    struct Case {
        const char* key;
        int32_t expected;
    };
    const Case cases[] = {{"a", 42}, {"b", INT32_MIN}, {"c", -1}, {"d", -1}, {"e", -1},
                          {"f", -1}, {"g", -1},        {"h", 7},  {"i", -1}, {"missing", -1}};
    for (const Case& c : cases) EXPECT_EQ(profile.getInt(c.key, -1), c.expected) << c.key;
}

TEST(ProfileStore, TextsRoundTripThroughTheFile) {
    TempFolder dir;
    // Holds what an INI file treats specially or may drop: blanks at both ends, a non-ASCII
    // letter, comma, semicolon, quotes, equals sign, percent, brackets and a backslash.
    const std::string tricky = "  /home/u/Vidéos, raw; \"x\" = 100% [1]\\  ";
    {
        ProfileStore profile(dir.file("p.ini"));
        profile.setString("output_folder", tricky);
        profile.setString("Language", "Deutsch.LNG");
        profile.setInt("codec_fps", -7);
        profile.sync();
    }
    ProfileStore again(dir.file("p.ini"));
    EXPECT_EQ(again.getString("output_folder", "?"), tricky);
    EXPECT_EQ(again.getString("Language", "?"), "Deutsch.LNG");
    EXPECT_EQ(again.getInt("codec_fps", 0), -7);
    EXPECT_EQ(again.getString("nothing", "dflt"), "dflt");
}

// Hand-edited texts with commas come back as they stand: the blanks after the commas stay.
TEST(ProfileStore, TextsWithCommasReadAsTheyStand) {
    TempFolder dir;
    // Blanks at the ends of an unquoted value are dropped and those inside stay, so the folder
    // loses two at each end and keeps the one before its first comma. Quotes are taken off, and a
    // lone comma is a text of its own rather than two empty parts.
    ProfileStore profile(
        profileWith(dir, "file_format=%Y, %M\noutput_folder=  /a ,b,  c  \nplain=a,b\nquoted=\"x, y\"\nlone=,\n"));
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"file_format", "%Y, %M"}, {"output_folder", "/a ,b,  c"}, {"plain", "a,b"}, {"quoted", "x, y"}, {"lone", ","}};
    for (const Case& c : cases) EXPECT_EQ(profile.getString(c.key, "?"), c.expected) << c.key;

    AppSettings settings;
    settings.loadFromProfile(profile);
    EXPECT_EQ(settings.file_format, "%Y, %M");
}

TEST(AppSettings, EmptyProfileGivesTheDefaults) {
    TempFolder dir;
    ProfileStore profile(dir.file("none.ini"));
    AppSettings s;
    s.codec_fps = 1;  // overwritten by the load
    s.loadFromProfile(profile);
    const AppSettings d;
    EXPECT_EQ(s.codec_fps, 24);
    EXPECT_EQ(s.codec_quality, 100);
    EXPECT_EQ(s.aeaf_interval, 120);
    EXPECT_EQ(s.pause_interval, 10);
    EXPECT_EQ(s.stop_capture_interval, 300);
    EXPECT_EQ(s.aeaf_on_start_capture, 1);
    EXPECT_EQ(s.aeaf_after_zoom, 1);
    EXPECT_EQ(s.frame_size_stats, 1);
    EXPECT_EQ(s.auto_aeaf + s.pause_before_capture + s.stop_capture + s.beep + s.frames_compensation +
                  s.mark_artificial_frames + s.codec_type + s.picture_size + s.reconnect,
              0);
    EXPECT_EQ(s.priority, kPriorityNormal);
    EXPECT_EQ(s.output_folder, "");
    EXPECT_EQ(s.file_format, "%Y-%M-%D %h-%m-%s");
    EXPECT_EQ(s.sound_source, "");  // a profile without the key records no sound
    const auto zero = std::array<uint8_t, 44>{};
    // Without a stored record all 44 bytes are zero, sizes and slots included; the two blocks live
    // outside those bytes and are checked by themselves.
    EXPECT_EQ(s.compressorOptions.toBytes(), zero);
    EXPECT_EQ(s.compressorOptions.formatSlot, 0u);
    EXPECT_EQ(s.compressorOptions.parmsSlot, 0u);
    EXPECT_TRUE(s.compressorOptions.format.empty());
    EXPECT_TRUE(s.compressorOptions.parms.empty());
}

TEST(AppSettings, SavingUntouchedDefaultsWritesEveryKey) {
    TempFolder dir;
    {
        ProfileStore profile(dir.file("vistrel.ini"));
        AppSettings s;
        s.loadFromProfile(profile);
        s.saveToProfile(profile);
    }
    const auto values = readIniValues(dir.read("vistrel.ini"));
    for (const char* key : kKeyOrder) EXPECT_TRUE(values.count(key)) << key;
    // Together with the loop above this means exactly these keys: the loop finds a missing one,
    // the count finds an extra one.
    EXPECT_EQ(values.size(), std::size(kKeyOrder));
    EXPECT_EQ(values.at("avi_compessor_options"), std::string(88, '0'));
    EXPECT_EQ(values.at("avi_compessor_params"), "");
    EXPECT_EQ(values.at("avi_compessor_format"), "");
    EXPECT_EQ(values.at("codec_fps"), "24");
    EXPECT_EQ(values.at("priority"), "32");
}

TEST(AppSettings, EveryFieldRoundTripsAndTheBlocksAreReleasedAfterSaving) {
    TempFolder dir;
    AppSettings s;
    s.codec_fps = 30;
    s.codec_quality = 3;
    s.auto_aeaf = 1;
    s.aeaf_interval = 2147483647;
    s.pause_before_capture = 1;
    s.pause_interval = 5;
    s.aeaf_on_start_capture = 0;
    s.stop_capture = 1;
    s.stop_capture_interval = 61;
    s.beep = 1;
    s.aeaf_after_zoom = 0;
    s.frame_size_stats = 0;
    s.frames_compensation = 1;
    s.mark_artificial_frames = 1;
    // Has to stay at normal: loading into `r` below applies the class to the test process itself,
    // and a lowered priority could not be raised again without privileges.
    s.priority = kPriorityNormal;
    s.codec_type = 1;
    s.reconnect = 1;
    s.output_folder = "/tmp/rec ords";
    s.file_format = "clip_%y%M%D";
    CompressorOptions& o = s.compressorOptions;
    o.streamType = kVids;
    o.codecFourcc = kXvid;
    o.keyFrameEvery = 12;
    o.quality = 7500;
    o.bytesPerSecond = 1;
    o.flags = kFlagValid;
    o.interleaveEvery = 3;
    o.setFormatBlock({1, 2, 3, 4, 5});
    o.setParmsBlock({0xFF, 0x00, 0x10});
    {
        ProfileStore profile(dir.file("vistrel.ini"));
        s.saveToProfile(profile);
    }
    // Saving empties the blocks and zeroes their slots in the live object, so options needed after
    // a save have to be loaded or set again.
    EXPECT_EQ(o.formatSlot, 0u);
    EXPECT_EQ(o.parmsSlot, 0u);
    EXPECT_TRUE(o.format.empty());
    EXPECT_TRUE(o.parms.empty());

    // The record is eleven little-endian words of eight digits each: quality 7500 is 0x1D4C and is
    // stored as 4C1D0000. The stream type reads as its letters in file order, 76 69 64 73 being
    // "vids".
    const auto values = readIniValues(dir.read("vistrel.ini"));
    // Pointer slots (words 6 and 8) are stored as zero; the sizes stay.
    EXPECT_EQ(values.at("avi_compessor_options"),
              "7669647378766964"
              "0C000000"
              "4C1D0000"
              "01000000"
              "08000000"
              "00000000"
              "05000000"
              "00000000"
              "03000000"
              "03000000");
    EXPECT_EQ(values.at("avi_compessor_format"), "0102030405");
    EXPECT_EQ(values.at("avi_compessor_params"), "FF0010");

    ProfileStore profile(dir.file("vistrel.ini"));
    AppSettings r;
    r.loadFromProfile(profile);
    EXPECT_EQ(r.codec_fps, 30);
    EXPECT_EQ(r.codec_quality, 3);
    EXPECT_EQ(r.auto_aeaf, 1);
    EXPECT_EQ(r.aeaf_interval, 2147483647);
    EXPECT_EQ(r.pause_before_capture, 1);
    EXPECT_EQ(r.pause_interval, 5);
    EXPECT_EQ(r.aeaf_on_start_capture, 0);
    EXPECT_EQ(r.stop_capture, 1);
    EXPECT_EQ(r.stop_capture_interval, 61);
    EXPECT_EQ(r.beep, 1);
    EXPECT_EQ(r.aeaf_after_zoom, 0);
    EXPECT_EQ(r.frame_size_stats, 0);
    EXPECT_EQ(r.frames_compensation, 1);
    EXPECT_EQ(r.mark_artificial_frames, 1);
    EXPECT_EQ(r.priority, kPriorityNormal);
    EXPECT_EQ(r.codec_type, 1);
    EXPECT_EQ(r.reconnect, 1);
    EXPECT_EQ(r.output_folder, "/tmp/rec ords");
    EXPECT_EQ(r.file_format, "clip_%y%M%D");
    const CompressorOptions& b = r.compressorOptions;
    EXPECT_EQ(b.streamType, kVids);
    EXPECT_EQ(b.codecFourcc, kXvid);
    EXPECT_EQ(b.keyFrameEvery, 12u);
    EXPECT_EQ(b.quality, 7500u);
    EXPECT_EQ(b.flags, kFlagValid);
    EXPECT_EQ(b.interleaveEvery, 3u);
    EXPECT_EQ(b.formatSize, 5u);
    // The file holds zero in this slot, so a nonzero value shows that loading set it anew for the
    // block it decoded.
    EXPECT_NE(b.formatSlot, 0u);
    EXPECT_EQ(b.format, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(b.parmsSize, 3u);
    EXPECT_NE(b.parmsSlot, 0u);
    EXPECT_EQ(b.parms, (std::vector<uint8_t>{0xFF, 0x00, 0x10}));
}

// A profile written by an earlier version, word by word: the record's field names changed,
// its stored form did not. Each word reads into the field it always meant, and saving again
// gives the same texts byte for byte.
TEST(AppSettings, AnEarlierVersionsStoredOptionsReadBackTheSame) {
    const std::string options =
        "76696473"   // stream type "vids"
        "44495658"   // handler "XVID"
        "0F000000"   // key frame every 15
        "4C1D0000"   // quality 7500
        "E8030000"   // 1000 bytes per second
        "0A000000"   // flags
        "00000000"   // format block slot
        "02000000"   // format block size
        "00000000"   // parameter block slot
        "03000000"   // parameter block size
        "05000000";  // interleave every 5
    const std::string stored =
        "avi_compessor_options=" + options + "\navi_compessor_params=A1B2C3\navi_compessor_format=D4E5\n";
    TempFolder dir;
    AppSettings s;
    {
        ProfileStore profile(profileWith(dir, stored));
        s.loadFromProfile(profile);
    }
    const CompressorOptions& o = s.compressorOptions;
    EXPECT_EQ(o.streamType, 0x73646976u);
    EXPECT_EQ(o.codecFourcc, 0x58564944u);
    EXPECT_EQ(o.keyFrameEvery, 15u);
    EXPECT_EQ(o.quality, 7500u);
    EXPECT_EQ(o.bytesPerSecond, 1000u);
    EXPECT_EQ(o.flags, 0xAu);
    EXPECT_EQ(o.formatSize, 2u);
    EXPECT_EQ(o.parmsSize, 3u);
    EXPECT_EQ(o.interleaveEvery, 5u);
    EXPECT_EQ(o.format, (std::vector<uint8_t>{0xD4, 0xE5}));
    EXPECT_EQ(o.parms, (std::vector<uint8_t>{0xA1, 0xB2, 0xC3}));
    {
        // Opened anew so that the options pass from the file through the fields and back. The
        // comparison below covers all eleven words, so the slots must be written as zero again
        // although both blocks are loaded at this point.
        ProfileStore profile(dir.file("vistrel.ini"));
        s.saveToProfile(profile);
    }
    const auto values = readIniValues(dir.read("vistrel.ini"));
    EXPECT_EQ(values.at("avi_compessor_options"), options);
    EXPECT_EQ(values.at("avi_compessor_params"), "A1B2C3");
    EXPECT_EQ(values.at("avi_compessor_format"), "D4E5");
}

TEST(AppSettings, StoredNumbersAreTakenUnchangedAndMistypedOnesGiveDefaults) {
    TempFolder dir;
    // Numbers that parse are kept even when they make little sense, and texts that are not an
    // int32 give the default. These values are not clamped on load, so code that divides by
    // codec_fps or waits for an interval has to expect 0 or a negative number.
    ProfileStore profile(profileWith(dir,
                                     "codec_fps=0\npriority=7\nstop_capture_interval=-5\ncodec_quality=100\n"
                                     "aeaf_interval=99999999999\npause_interval=ten\naeaf_on_start_capture=\nbeep=1.0\n"
                                     "file_format=\noutput_folder=/data\n"));
    AppSettings s;
    s.loadFromProfile(profile);
    EXPECT_EQ(s.codec_fps, 0);
    EXPECT_EQ(s.priority, 7);
    EXPECT_EQ(s.stop_capture_interval, -5);
    EXPECT_EQ(s.codec_quality, 100);
    EXPECT_EQ(s.aeaf_interval, 120);
    EXPECT_EQ(s.pause_interval, 10);
    EXPECT_EQ(s.aeaf_on_start_capture, 1);
    // 1.0 is not an integer text, so this is the default 0 and not a rounded 1.
    EXPECT_EQ(s.beep, 0);
    EXPECT_EQ(s.file_format, "");  // an empty text is a value, not a missing one
    EXPECT_EQ(s.output_folder, "/data");
}

TEST(AppSettings, CompressorTextsOfEveryShape) {
    struct Case {
        std::string options, params, format;
        uint32_t streamType, codecFourcc;
        std::vector<uint8_t> parms, formatBlock;
    };
    // 88 digits, the 44 bytes of the record: word 0 is 1, word 1 is 2 and the rest, sizes
    // included, is zero.
    const std::string full =
        "01000000"
        "02000000" +
        std::string(72, '0');
    // A block is as long as half its digit count, rounded down, and holds zeros unless the text
    // can be decoded. An odd count is refused by decodeHex: ABCDE has five digits, so two zero
    // bytes remain. One digit halves to zero, so there is no block at all.
    const Case cases[] = {
        {full, "0A0B0C", "FF", 1, 2, {0x0A, 0x0B, 0x0C}, {0xFF}},
        {full.substr(0, 87), "0A0B", "", 0, 0, {0x0A, 0x0B}, {}},  // odd options: zero record
        {full + "00", "", "0102", 0, 0, {}, {0x01, 0x02}},         // 90 digits: zero record
        {"0102", "", "", 0x0201, 0, {}, {}},                       // short text: leading bytes only
        {full, "A", "ABC", 1, 2, {}, {0x00}},                      // 1 digit: no block; 3: one zero byte
        {full, "ABCDE", "", 1, 2, {0, 0}, {}},                     // odd length: zero-filled, not decoded
    };
    for (const Case& c : cases) {
        TempFolder dir;
        ProfileStore profile(profileWith(dir, "avi_compessor_options=" + c.options + "\navi_compessor_params=" +
                                                  c.params + "\navi_compessor_format=" + c.format + "\n"));
        AppSettings s;
        s.loadFromProfile(profile);
        const CompressorOptions& o = s.compressorOptions;
        SCOPED_TRACE(c.options + " / " + c.params + " / " + c.format);
        EXPECT_EQ(o.streamType, c.streamType);
        EXPECT_EQ(o.codecFourcc, c.codecFourcc);
        EXPECT_EQ(o.parms, c.parms);
        // `full` stores both sizes as zero, so a nonzero size that matches here was taken from the
        // block's own text and not from the record.
        EXPECT_EQ(o.parmsSize, c.parms.size());
        EXPECT_EQ(o.parmsSlot != 0, !c.parms.empty());
        EXPECT_EQ(o.format, c.formatBlock);
        EXPECT_EQ(o.formatSize, c.formatBlock.size());
        EXPECT_EQ(o.formatSlot != 0, !c.formatBlock.empty());
    }
}

TEST(AppSettings, ClearReleasesBothBlocksAndZeroesTheRecord) {
    CompressorOptions o;
    o.codecFourcc = 5;
    o.setFormatBlock({1});
    o.setParmsBlock({2, 3});
    o.clear();
    EXPECT_EQ(o.toBytes(), (std::array<uint8_t, 44>{}));
    EXPECT_TRUE(o.format.empty());
    EXPECT_TRUE(o.parms.empty());
    EXPECT_EQ(o.formatSlot, 0u);
}

// Runs `body` in a child process (priorities cannot be undone without privileges) and
// expects it to exit with 0.
template <typename Body>
void inChild(Body body) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running the test runner's clean-up. The result of an EXPECT
    // would be lost with the child's memory, so `body` reports through its return value: 0 for
    // success, another number up to 255 to name the failed step.
    if (child == 0) _exit(body());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ProcessPriority, LoadingIdleLowersEveryThreadAndUnknownClassesChangeNothing) {
    TempFolder dir;
    const std::string path = profileWith(dir, "priority=64\n");
    inChild([&] {
        // The worker has to exist before the class is applied and to measure afterwards, so
        // `phase` goes to 1 when it runs and to 2 once the profile is loaded. It takes no role and
        // is still expected at the nice value of UserInterface.
        std::atomic<int> phase{0};
        // Outside nice's range of -20 to 19, so a value that was never written cannot pass.
        std::atomic<int> workerNice{-100};
        std::thread worker([&] {
            phase = 1;
            while (phase != 2) std::this_thread::yield();
            // On Linux nice belongs to the thread, and the kernel's thread id selects one; an id
            // of 0, as used below, means the calling thread.
            workerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
            phase = 3;
        });
        while (phase != 1) std::this_thread::yield();
        ProfileStore profile(path);
        AppSettings s;
        s.loadFromProfile(profile);
        phase = 2;
        worker.join();
        const int idle = threadNice(kPriorityIdle, ThreadRole::UserInterface);
        if (getpriority(PRIO_PROCESS, 0) != idle) return 1;
        if (workerNice != idle) return 2;
        applyProcessPriority(12345);
        applyProcessPriority(0);
        if (getpriority(PRIO_PROCESS, 0) != idle) return 3;
        return 0;
    });
}

TEST(ProcessPriority, HigherClassesNeedPrivilegeAndAreBestEffort) {
    inChild([] {
        const int before = getpriority(PRIO_PROCESS, 0);
        // As root the class must give nice -10; otherwise the kernel refuses the lower nice value
        // and the thread stays at what it inherited.
        applyProcessPriority(kPriorityHigh);
        const int after = getpriority(PRIO_PROCESS, 0);
        // Without the privilege the request is refused and ignored.
        if (geteuid() == 0 ? after != -10 : after != before) return 1;
        applyProcessPriority(kPriorityRealTime);
        if (geteuid() == 0 && getpriority(PRIO_PROCESS, 0) != threadNice(kPriorityRealTime, ThreadRole::UserInterface))
            return 2;
        return 0;
    });
}

// The display thread above the user interface above the recording threads, in every class,
// with room for both steps inside nice's range so that no end collapses the order.
TEST(ProcessPriority, EveryClassKeepsDisplayAboveInterfaceAboveRecording) {
    for (int32_t priorityClass : {kPriorityIdle, kPriorityNormal, kPriorityHigh, kPriorityRealTime}) {
        SCOPED_TRACE(priorityClass);
        const int display = threadNice(priorityClass, ThreadRole::Display);
        const int ui = threadNice(priorityClass, ThreadRole::UserInterface);
        const int recording = threadNice(priorityClass, ThreadRole::Recording);
        // A lower nice value means a higher priority, so display has to be the smallest of the
        // three.
        EXPECT_LT(display, ui);
        EXPECT_LT(ui, recording);
        EXPECT_GE(display, -20);
        EXPECT_LE(recording, 19);
    }
}

// The live threads follow the rule whatever class is applied and in whichever order a thread
// took its role: the roles are kept, not the distances of the moment.
TEST(ProcessPriority, ThreadsKeepTheirRoleAcrossClassChanges) {
    if (geteuid() != 0) GTEST_SKIP() << "raising a thread's priority needs privilege";
    inChild([] {
        std::atomic<int> displayTid{0}, recordingTid{0};
        std::atomic<bool> quit{false};
        auto worker = [&](ThreadRole role, std::atomic<int>& tid) {
            // `role` is copied because the parameter ends when the outer lambda returns, possibly
            // before the thread reads it. `tid` and `quit` refer to variables that outlive the
            // threads, which are joined below.
            return std::thread([&, role] {
                setCurrentThreadRole(role);
                // Stored after the role is set, so a nonzero id tells the main thread that the
                // role is in place.
                tid = static_cast<int>(syscall(SYS_gettid));
                while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        };
        applyProcessPriority(kPriorityHigh);
        std::thread display = worker(ThreadRole::Display, displayTid);
        std::thread recording = worker(ThreadRole::Recording, recordingTid);
        while (displayTid == 0 || recordingTid == 0) std::this_thread::yield();
        // The first failing class is kept as the exit code: 10 for the first in the list, 11 for
        // the second, up to 14, so 13 points at idle.
        int failure = 0;
        int step = 10;
        for (int32_t priorityClass :
             {kPriorityRealTime, kPriorityNormal, kPriorityHigh, kPriorityIdle, kPriorityRealTime}) {
            applyProcessPriority(priorityClass);
            const int d = getpriority(PRIO_PROCESS, static_cast<id_t>(displayTid.load()));
            const int u = getpriority(PRIO_PROCESS, 0);
            const int r = getpriority(PRIO_PROCESS, static_cast<id_t>(recordingTid.load()));
            // The loop goes on after a mismatch, as leaving early would destroy threads that are
            // still joinable and end the process.
            if (d != threadNice(priorityClass, ThreadRole::Display) ||
                u != threadNice(priorityClass, ThreadRole::UserInterface) ||
                r != threadNice(priorityClass, ThreadRole::Recording) || !(d < u && u < r))
                failure = failure ? failure : step;
            ++step;
        }
        // Has to come before the joins, as the workers loop until they see it.
        quit = true;
        display.join();
        recording.join();
        return failure;
    });
}

// A hand-edited profile can put a NUL or another control character into a text that names a
// file or folder (QSettings turns "\0" and "\x0000" into one); the text is cut there when read.
TEST(AppSettings, FileAndFolderTextsAreCutAtAControlCharacter) {
    // Raw strings carry the backslashes into the file, so the profile reader and not the compiler
    // turns them into characters. Everything from the control character on is dropped: `%Y\0x`
    // loses its x as well. A tab counts as one, a blank does not, and a text cut at its start
    // loads as empty instead of as the default.
    const struct {
        const char* stored;
        const char* loaded;
    } cases[] = {
        {R"("\0")", ""},
        {R"("%Y\0x")", "%Y"},
        {R"(\x0000)", ""},
        {R"("take\x0001more")", "take"},
        {R"("take\tmore")", "take"},
        {R"("%Y-%M-%D take")", "%Y-%M-%D take"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TempFolder dir;
        ProfileStore profile(
            profileWith(dir, std::string("file_format=") + c.stored + "\noutput_folder=" + c.stored + "\n"));
        AppSettings s;
        s.loadFromProfile(profile);
        EXPECT_EQ(s.file_format, c.loaded);
        EXPECT_EQ(s.output_folder, c.loaded);
    }
}
