#include "capture/CaptureEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/LanguageTable.h"
#include "avi/AviRepair.h"
#include "camera/sdk/SimulatedScene.h"
#include "capture/StreamWriter.h"
#include "encoder/InternalEncoder.h"
#include "tests/capture/CaptureFixture.h"

using namespace vistrel;
using namespace vistrel::test;

namespace {

class CaptureEngineTest : public ::testing::Test {
public:
    CaptureEngineTest() {
        settings.output_folder = folder.path();
        settings.file_format = "take";
        settings.aeaf_on_start_capture = 0;
        settings.frame_size_stats = 0;
        script.stop = [this] { engine->requestStop(); };
    }

    // Builds the engine on the scripted clock; frames reach the real encoder (or the tap
    // writer on the external path) and are copied into `tap` on their way.
    void makeEngine() {
        CaptureEngine::Services services;
        services.makeClock = [this](std::function<void()> onExpiry) {
            return std::make_unique<ScriptedClock>(script, std::move(onExpiry));
        };
        services.beep = [this](int frequency, int duration) {
            beeps.push_back({frequency, duration});
            if (onBeep) onBeep();
        };
        services.encoder.encodeFrame = [this](int handle, const VideoFrame* frame, int* size, int* flags) {
            const int index = static_cast<int>(tap.count()) + 1;
            if (index == failEncodeAt) return static_cast<int>(EncodeFailed);
            tap.add(frame->pixels);
            return InternalEncoder::encodeFrame(handle, frame, size, flags);
        };
        services.makeWriter = [this]() -> std::unique_ptr<ExternalCodecWriter> {
            if (!tapWriter) return std::make_unique<ExternalCodecWriter>();
            return std::make_unique<TapWriter>(tap, failWriteAt, openFails);
        };
        if (encoderOverride) encoderOverride(services.encoder);
        if (fileSizeLimit) services.fileSizeLimit = fileSizeLimit;
        engine = std::make_unique<CaptureEngine>(view, settings, store, captureHold, std::move(services));
    }

    void record() {
        if (!engine) makeEngine();
        ASSERT_TRUE(engine->startRecording());
        engine->waitForEnd();
    }

    std::string file() const { return folder.path() + "/take.avi"; }
    static std::string text(const char* key) { return LanguageTable::lookup(key); }
    std::string summary(int frames, const char* seconds) {
        return "AVI: " + std::to_string(frames) + " " + text("frames") + " / ~" + seconds + " " + text("sec");
    }

    TempFolder folder;
    FakeView view;
    AppSettings settings;
    FrameStore store;
    std::atomic<int> captureHold{0};
    TickScript script;
    FrameTap tap;
    std::vector<std::pair<int, int>> beeps;
    std::function<void()> onBeep;
    int failEncodeAt = 0;
    int failWriteAt = 0;
    bool tapWriter = false;
    bool openFails = false;
    int64_t fileSizeLimit = 0;
    std::function<void(CaptureEngine::EncoderCalls&)> encoderOverride;
    std::unique_ptr<CaptureEngine> engine;
};

TEST_F(CaptureEngineTest, WithoutCompensationEveryPictureIsWrittenTwice) {
    settings.codec_fps = 30;
    script.beforeTick = [this](int tick) {
        if (tick % 2 == 1) showPicture(store, (tick + 1) / 2);
        if (tick == 20) engine->requestStop();
    };
    record();

    ASSERT_EQ(tap.frames.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(tap.frames[i] == picture(i / 2 + 1)) << "frame " << i;
    EXPECT_EQ(script.delays.front(), 34u);  // tick 1 at 33.3 ms
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(20, "0.7"));
    EXPECT_TRUE(view.messages.empty());

    const ProbeResult p = probe(file());
    EXPECT_EQ(p.frames, 20);
    EXPECT_NEAR(p.rate, 30.0, 0.01);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    std::string errors;
    EXPECT_EQ(decodeFrames(file(), &errors).size(), 20u);
    EXPECT_EQ(errors, "");
}

// New pictures at ticks 1, 3 and 9 (the viewfinder stalls for five ticks), stop at tick 10.
struct CompensationCase {
    bool external;
    bool marking;
};

class CompensationTest : public CaptureEngineTest, public ::testing::WithParamInterface<CompensationCase> {};

TEST_P(CompensationTest, HeldBackTicksBecomeBlendedFramesBeforeTheNewPicture) {
    const CompensationCase c = GetParam();
    settings.codec_fps = 30;
    settings.frames_compensation = 1;
    settings.mark_artificial_frames = c.marking;
    settings.codec_type = c.external ? 1 : 0;
    tapWriter = c.external;
    script.beforeTick = [this](int tick) {
        if (tick == 1) showPicture(store, 1);
        if (tick == 3) showPicture(store, 2);
        if (tick == 9) showPicture(store, 3);
        if (tick == 10) engine->requestStop();
    };
    record();

    const auto p1 = picture(1), p2 = picture(2), p3 = picture(3);
    const std::vector<std::vector<uint8_t>> plain = {
        p1, blend(p1, p2), p2, blend(p2, p3), blend(p2, p3), blend(p2, p3), blend(p2, p3), blend(p2, p3), p3};
    const std::vector<bool> blended = {false, true, false, true, true, true, true, true, false};
    ASSERT_EQ(tap.frames.size(), plain.size());  // tick 10 was held back and is dropped

    // The stamp: rows of the A, columns 10 to 18; memory row 20 - r bottom-up, 220 + r top-down.
    static const char* kMark[9] = {"111111111", "111101111", "111010111", "110111011", "110111011",
                                   "110000011", "110111011", "110111011", "111111111"};
    for (size_t f = 0; f < plain.size(); ++f) {
        std::vector<uint8_t> expected = plain[f];
        if (blended[f] && c.marking) {
            for (int r = 0; r < 9; ++r)
                for (int col = 0; col < 9; ++col) {
                    if (kMark[r][col] != '1') continue;
                    const int row = c.external ? 20 - r : 220 + r;
                    const size_t at = (static_cast<size_t>(row) * 320 + 10 + col) * 4;
                    expected[at] = expected[at + 1] = expected[at + 2] = 255;
                }
        }
        EXPECT_TRUE(tap.frames[f] == expected) << "frame " << f;
    }
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(10, "0.3"));
    if (!c.external) {
        EXPECT_EQ(probe(file()).frames, 9);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CompensationTest,
                         ::testing::Values(CompensationCase{false, false}, CompensationCase{false, true},
                                           CompensationCase{true, true}));

// A wake-up that comes late (here every one is three periods after the one before) takes the
// ticks missed meanwhile: the frame count follows the recording's length, and the missed ticks
// follow the compensation rule as any tick without a new picture does. Pictures 1 to 4 come
// with wake-ups 1 to 4, which take 1, 2, 3 and 3 ticks; the stop comes with the last.
TEST_F(CaptureEngineTest, LateWakeUpsCatchUpTheMissedTicks) {
    const auto p1 = picture(1), p2 = picture(2), p3 = picture(3), p4 = picture(4);
    const struct {
        bool compensation;
        std::vector<std::vector<uint8_t>> frames;
    } cases[] = {
        {false, {p1, p2, p2, p3, p3, p3, p4, p4, p4}},
        // The last two ticks are held back when the stop comes, and dropped.
        {true, {p1, p2, blend(p2, p3), p3, blend(p3, p4), blend(p3, p4), p4}},
    };
    settings.codec_fps = 30;
    settings.codec_type = 1;
    tapWriter = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compensation ? "compensation" : "no compensation");
        settings.frames_compensation = c.compensation;
        tap.frames.clear();
        script.reset([this](int tick) {
            showPicture(store, tick);
            if (tick == 4) engine->requestStop();
        });
        script.msPerTick = 100;
        std::filesystem::remove(file());
        record();
        ASSERT_EQ(tap.frames.size(), c.frames.size());
        for (size_t f = 0; f < c.frames.size(); ++f) EXPECT_TRUE(tap.frames[f] == c.frames[f]) << "frame " << f;
        EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(9, "0.3"));
    }
}

TEST_F(CaptureEngineTest, MarkShowsInTheDecodedVideo) {
    settings.codec_fps = 30;
    settings.frames_compensation = 1;
    settings.mark_artificial_frames = 1;
    // Flat dark pictures, so that only the stamp can make the corner bright.
    auto flat = [this](uint8_t level) {
        std::lock_guard<std::mutex> lock(store.mutex);
        std::memset(store.pixels.get(), level, FrameStore::kPixelBytes);
        ++store.frameCounter;
    };
    script.beforeTick = [&](int tick) {
        if (tick == 1) flat(20);
        if (tick == 3) flat(60);
        if (tick == 3) engine->requestStop();
    };
    record();

    const auto frames = decodeFrames(file());
    ASSERT_EQ(frames.size(), 3u);
    auto cornerMean = [](const std::vector<uint8_t>& rgb, bool onMark) {
        // The white border of the stamp: rows 220 and 228, columns 10 to 18.
        long sum = 0;
        int n = 0;
        for (int row : {220, 228})
            for (int col = (onMark ? 10 : 40); col < (onMark ? 19 : 49); ++col, ++n)
                sum += rgb[(static_cast<size_t>(row) * 320 + col) * 3 + 1];
        return sum / n;
    };
    EXPECT_GT(cornerMean(frames[1], true), 170);  // the blended repeat carries the mark
    EXPECT_LT(cornerMean(frames[1], false), 80);
    EXPECT_LT(cornerMean(frames[0], true), 80);  // the real pictures do not
    EXPECT_LT(cornerMean(frames[2], true), 100);
}

TEST_F(CaptureEngineTest, AutomaticStopEndsAfterTheLastTickWithABeep) {
    settings.codec_fps = 24;
    settings.stop_capture = 1;
    settings.stop_capture_interval = 10;
    settings.beep = 0;
    script.beforeTick = [this](int tick) { showPicture(store, tick); };
    // The beep may wait for a slow sound device: the file is closed before it.
    int filesEnded = 0;
    int filesEndedAtBeep = -1;
    encoderOverride = [&](CaptureEngine::EncoderCalls& calls) {
        calls.end = [&](int handle, int* totalBytes) {
            ++filesEnded;
            return InternalEncoder::end(handle, totalBytes);
        };
    };
    onBeep = [&] { filesEndedAtBeep = filesEnded; };
    record();
    EXPECT_EQ(filesEndedAtBeep, 1);

    EXPECT_EQ(tap.frames.size(), 240u);
    EXPECT_EQ(script.delays.front(), 42u);  // tick 1 at 41.7 ms
    ASSERT_EQ(beeps.size(), 1u);
    EXPECT_EQ(beeps[0], std::make_pair(900, 200));
    // Elapsed time every 24 ticks: tick 24 falls due at 1 s, tick 48 at 2 s, ...
    const auto& texts = view.statusHistory[StatusPart::Activity];
    // The last tick leaves the loop before its time is shown.
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], "0:00:01");
    EXPECT_EQ(texts[1], "0:00:02");
    EXPECT_EQ(texts[8], "0:00:09");
    EXPECT_EQ(texts[9], summary(240, "10.0"));
    EXPECT_EQ(probe(file()).frames, 240);
}

// At 60 fps a period is 16 2/3 ms: the timer wakes after 17, 17 and 16 ms in turn, so that 600
// frames take exactly ten seconds, one wake-up each (whole-millisecond periods of 16 ms made it
// 9.6 s: a file playing 4% slow). The file declares the rate the ticks kept.
TEST_F(CaptureEngineTest, AtSixtyFpsSixHundredTicksTakeTenSeconds) {
    settings.codec_fps = 60;
    settings.codec_type = 1;
    tapWriter = true;
    script.beforeTick = [this](int tick) {
        showPicture(store, tick);
        if (tick == 600) engine->requestStop();
    };
    record();
    ASSERT_EQ(tap.count(), 600u);
    ASSERT_GE(script.delays.size(), 600u);
    int64_t tick600 = 0;
    for (size_t i = 0; i < 600; ++i) tick600 += script.delays[i];
    EXPECT_EQ(tick600, 10000);
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(600, "10.0"));
}

// A time-lapse every 2 s at 30 fps, with a new picture every second: each frame is the latest
// picture at its tick (no blends, although compensation is on), the file plays at 30 fps, the
// automatic stop counts seconds of video, and the status counts down to the next frame.
TEST_F(CaptureEngineTest, ATimeLapseWritesThePictureAtEachIntervalAndStopsAfterItsVideoLength) {
    settings.codec_fps = 30;
    settings.timelapse = 1;
    settings.timelapse_interval = 2;
    settings.frames_compensation = 1;
    settings.stop_capture = 1;
    settings.stop_capture_interval = 1;
    // Every wake-up comes a second after the one before, and the script shows a new picture as
    // the timer is armed: the tick at second 2j finds picture 2j, its odd predecessor is dropped.
    script.beforeTick = [this](int tick) { showPicture(store, tick); };
    record();

    ASSERT_EQ(tap.frames.size(), 30u);
    for (int frame = 1; frame <= 30; ++frame)
        EXPECT_TRUE(tap.frames[frame - 1] == picture(2 * frame)) << "frame " << frame;
    for (const uint32_t delay : script.delays) EXPECT_EQ(delay, 1000u);
    const auto& texts = view.statusHistory[StatusPart::Activity];
    const std::string between = "0 " + text("frames") + " = 0.0 " + text("sec") + " " + text("of video") + " - " +
                                text("next frame in") + " 1 " + text("sec");
    EXPECT_EQ(CaptureEngine::timeLapseStatus(0, 30, 999), between);
    // After the second frame; the scripted clock already stands at the next wake-up then.
    const std::string afterTwo = CaptureEngine::timeLapseStatus(2, 30, 1000);
    EXPECT_NE(std::find(texts.begin(), texts.end(), between), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), afterTwo), texts.end());
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(30, "1.0"));
    ASSERT_EQ(beeps.size(), 1u);

    const ProbeResult p = probe(file());
    EXPECT_EQ(p.frames, 30);
    EXPECT_NEAR(p.rate, 30.0, 0.01);
    std::string errors;
    EXPECT_EQ(decodeFrames(file(), &errors).size(), 30u);
    EXPECT_EQ(errors, "");
}

TEST_F(CaptureEngineTest, ElapsedTimeShowsHoursMinutesSeconds) {
    settings.codec_fps = 1;
    script.msPerTick = 3661000;  // 1 h 1 min 1 s per tick
    script.beforeTick = [this](int tick) {
        if (tick == 2) engine->requestStop();
    };
    record();
    const auto& texts = view.statusHistory[StatusPart::Activity];
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "1:01:01");
    EXPECT_EQ(texts[1], "2:02:02");
}

TEST_F(CaptureEngineTest, OutOfRangeFrameRatesAreKeptWithinOneToAThousand) {
    const struct {
        int stored;
        uint32_t period;
        double rate;
    } cases[] = {{0, 1000, 1.0}, {-24, 1000, 1.0}, {5000, 1, 1000.0}, {1000, 1, 1000.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings.codec_fps = c.stored;
        script.reset([this](int tick) {
            showPicture(store, tick);
            if (tick == 3) engine->requestStop();
        });
        std::filesystem::remove(file());
        record();
        EXPECT_EQ(script.delays.front(), c.period);
        const ProbeResult p = probe(file());
        EXPECT_EQ(p.frames, 3);
        EXPECT_NEAR(p.rate, c.rate, c.rate * 0.001);
    }
}

TEST_F(CaptureEngineTest, HistoryKeepsSizesAndMarksKeyFrames) {
    settings.codec_fps = 30;
    settings.frames_compensation = 1;
    // Frame n has 100 * n bytes; the first one is a key frame.
    int written = 0;
    encoderOverride = [&written](CaptureEngine::EncoderCalls& enc) {
        enc.encodeFrame = [&written](int, const VideoFrame*, int* size, int* flags) {
            ++written;
            *size = 100 * written;
            *flags = written == 1 ? 2 : 0;
            return 0;
        };
    };
    script.beforeTick = [this](int tick) {
        if (tick == 1 || tick == 3) showPicture(store, tick);
        if (tick == 3) engine->requestStop();
    };
    record();
    // Tick 1: the key frame (negative); tick 2 writes nothing and flips the entry it repeats;
    // tick 3: the blended frame (200 bytes, not recorded) and the new picture (300 bytes).
    EXPECT_EQ(engine->historyEntry(96), 0);
    EXPECT_EQ(engine->historyEntry(97), -100);
    EXPECT_EQ(engine->historyEntry(98), 100);
    EXPECT_EQ(engine->historyEntry(99), 300);
    EXPECT_EQ(engine->frameSizePeak(), 300);

    // The external path never marks key frames: sizes 1000, 1001, ... all positive.
    settings.codec_type = 1;
    tapWriter = true;
    script.reset([this](int tick) {
        showPicture(store, tick);
        if (tick == 4) engine->requestStop();
    });
    record();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(engine->historyEntry(96 + i), 1000 + i);
    EXPECT_EQ(engine->frameSizePeak(), 1003);
}

TEST_F(CaptureEngineTest, StartSwitchesTheControlsAndTheEndRestoresThem) {
    settings.pause_before_capture = 1;
    view.countdownResult = false;
    int aeAfRuns = 0;
    makeEngine();
    engine->setAeAfHook([&] {
        ++aeAfRuns;
        EXPECT_FALSE(engine->recording());  // AE/AF comes before the engine starts
        captureHold = 1;
        captureHold = 0;
    });
    settings.aeaf_on_start_capture = 1;

    // A countdown that does not end with OK starts nothing.
    EXPECT_FALSE(engine->startRecording());
    EXPECT_EQ(view.countdowns, 1);
    EXPECT_EQ(aeAfRuns, 0);
    EXPECT_EQ(view.count("recordingStarted"), 0) << "the Start/Stop switch did not move";
    EXPECT_FALSE(std::filesystem::exists(file()));

    view.countdownResult = true;
    int startsWhileRecording = 0, stopsWhileRecording = 0;
    bool shownWhileRecording = false;
    bool recordingSeen = false;
    script.beforeTick = [&](int tick) {
        showPicture(store, tick);
        if (tick == 2) {
            recordingSeen = engine->recording();
            startsWhileRecording = view.count("recordingStarted");
            stopsWhileRecording = view.count("recordingStopped");
            shownWhileRecording = view.locked([&] { return view.recordingShown; });
            engine->requestStop();
        }
    };
    record();
    EXPECT_EQ(view.countdowns, 2);
    EXPECT_EQ(aeAfRuns, 1);
    EXPECT_TRUE(recordingSeen);
    EXPECT_EQ(startsWhileRecording, 1);
    EXPECT_EQ(stopsWhileRecording, 0);
    EXPECT_TRUE(shownWhileRecording);

    EXPECT_FALSE(engine->recording());
    EXPECT_EQ(view.count("recordingStarted"), 1);
    EXPECT_EQ(view.count("recordingStopped"), 1);
    EXPECT_FALSE(view.recordingShown);
    EXPECT_EQ(probe(file()).frames, 2);
}

TEST_F(CaptureEngineTest, HoldWritesNothingAndStopEndsIt) {
    settings.codec_fps = 30;
    script.beforeTick = [this](int tick) {
        showPicture(store, tick);
        if (tick == 3) captureHold = 1;  // AE/AF begins during tick 3; its expiry is already due
    };
    makeEngine();
    ASSERT_TRUE(engine->startRecording());
    while (script.arms < 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tap.count(), 3u);
    EXPECT_TRUE(engine->recording());
    engine->requestStop();
    engine->waitForEnd();
    EXPECT_EQ(tap.count(), 3u);
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(3, "0.1"));
    EXPECT_EQ(captureHold.load(), 0);  // cleared at the end
}

// Paused during tick 4: no tick is written until Resume, which writes the tick that was due;
// Stop while paused still closes the file whole.
TEST_F(CaptureEngineTest, PauseWritesNoTicksUntilResumeAndStopWhilePausedClosesTheFile) {
    settings.codec_fps = 30;
    script.beforeTick = [this](int tick) {
        showPicture(store, tick);
        if (tick == 4 || tick == 8) {
            EXPECT_TRUE(engine->setPaused(true));
        }
    };
    makeEngine();
    EXPECT_FALSE(engine->setPaused(true));  // nothing to pause before Start
    ASSERT_TRUE(engine->startRecording());
    auto settle = [this](size_t frames) {
        for (int i = 0; i < 5000 && tap.count() < frames; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    settle(4);
    EXPECT_EQ(tap.count(), 4u);
    EXPECT_TRUE(engine->paused());
    EXPECT_FALSE(engine->setPaused(true));
    EXPECT_TRUE(engine->setPaused(false));
    settle(8);
    EXPECT_EQ(tap.count(), 8u);
    EXPECT_TRUE(engine->paused());
    engine->requestStop();
    engine->waitForEnd();
    EXPECT_FALSE(engine->paused());  // the next recording starts unpaused

    ASSERT_EQ(tap.frames.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(tap.frames[i] == picture(i + 1)) << "frame " << i;
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(8, "0.3"));
    EXPECT_EQ(probe(file()).frames, 8);
    EXPECT_EQ(decodeFrames(file()).size(), 8u);
}

TEST_F(CaptureEngineTest, ErrorsAreReportedAndTheRecordingEnds) {
    const struct {
        const char* name;
        std::function<void(CaptureEngineTest&)> arrange;
        const char* key;
        int ticks;
        int framesInFile;  // -1: no file expected
        // The message's second line for a file the system would not make, "{}" standing for
        // the test's folder; empty: the designed text alone.
        std::string detail = {};
    } cases[] = {
        {"missing folder", [](CaptureEngineTest& t) { t.settings.output_folder = t.folder.path() + "/gone/deeper"; },
         "Encoder Error while starting encoding", 0, -1, "{}/gone/deeper/take.avi: No such file or directory"},
        {"missing subfolder of the template", [](CaptureEngineTest& t) { t.settings.file_format = "a/b"; },
         "Encoder Error while starting encoding", 0, -1, "{}/a/b.avi: No such file or directory"},
        {"a file as the folder",
         [](CaptureEngineTest& t) {
             std::ofstream(t.folder.path() + "/plain") << "x";
             t.settings.output_folder = t.folder.path() + "/plain";
         },
         "Encoder Error while starting encoding", 0, -1, "{}/plain/take.avi: Not a directory"},
        {"name the file system refuses", [](CaptureEngineTest& t) { t.settings.file_format = std::string(300, 'n'); },
         "Encoder Error while starting encoding", 0, -1, "{}/" + std::string(300, 'n') + ".avi: File name too long"},
        {"no compressor chosen", [](CaptureEngineTest& t) { t.settings.codec_type = 1; }, "VFW create file error", 0,
         -1},
        // A NUL cuts the path short at the folder, which always exists: no name is ever free.
        {"NUL as the template", [](CaptureEngineTest& t) { t.settings.file_format = std::string("\0", 1); },
         "Encoder Error while starting encoding", 0, -1},
        {"NUL inside the template",
         [](CaptureEngineTest& t) {
             t.settings.file_format = std::string("%Y\0x", 5);
             t.settings.codec_type = 1;
             t.tapWriter = true;
         },
         "VFW create file error", 0, -1},
        {"codec refuses the file",
         [](CaptureEngineTest& t) {
             t.settings.codec_type = 1;
             t.tapWriter = true;
             t.openFails = true;
         },
         "VFW create file error", 0, -1},
        {"encoder cannot be made",
         [](CaptureEngineTest& t) {
             t.encoderOverride = [](CaptureEngine::EncoderCalls& enc) { enc.create = [](int*) { return 5; }; };
         },
         "Encoder Error while creating encoder", 0, -1},
        {"codec fails on frame 3",
         [](CaptureEngineTest& t) {
             t.settings.codec_type = 1;
             t.tapWriter = true;
             t.failWriteAt = 3;
         },
         "VWF error while writing frame", 3, -1},
        {"encoder fails on frame 6", [](CaptureEngineTest& t) { t.failEncodeAt = 6; },
         "Encoder Error while writing frame", 6, 5},
        {"encoder cannot finish",
         [](CaptureEngineTest& t) {
             t.encoderOverride = [](CaptureEngine::EncoderCalls& enc) {
                 enc.end = [](int handle, int* total) {
                     InternalEncoder::end(handle, total);
                     return 4;
                 };
             };
         },
         "Encoder Error while ending encoding", 10, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        settings = AppSettings{};
        settings.output_folder = folder.path();
        settings.file_format = "take";
        settings.aeaf_on_start_capture = 0;
        settings.frame_size_stats = 0;
        view.messages.clear();
        view.clearStatus();
        tapWriter = openFails = false;
        failEncodeAt = failWriteAt = 0;
        encoderOverride = nullptr;
        engine.reset();
        tap.frames.clear();
        script.reset([this](int tick) {
            showPicture(store, tick);
            if (tick == 10) engine->requestStop();
        });
        c.arrange(*this);
        record();

        ASSERT_EQ(view.messages.size(), 1u);
        std::string expected = text(c.key);
        if (!c.detail.empty()) {
            std::string detail = c.detail;
            detail.replace(detail.find("{}"), 2, folder.path());
            expected += "\n" + detail;
        }
        EXPECT_EQ(view.messages[0].text, expected);
        EXPECT_EQ(view.messages[0].caption, text("Error"));
        EXPECT_EQ(view.messages[0].icon, MessageIcon::Error);
        std::string seconds = c.ticks == 0 ? "0.0" : c.ticks == 10 ? "0.4" : c.ticks == 6 ? "0.2" : "0.1";
        EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(c.ticks, seconds.c_str()));
        EXPECT_FALSE(engine->recording());
        EXPECT_FALSE(view.recordingShown);
        EXPECT_EQ(view.count("recordingStopped"), view.count("recordingStarted")) << "every switch to Stop is undone";
        if (c.framesInFile >= 0) {
            // Everything written before the failure is in a complete, decodable file.
            const ProbeResult p = probe(file());
            EXPECT_EQ(p.frames, c.framesInFile);
            std::string errors;
            EXPECT_EQ(decodeFrames(file(), &errors).size(), static_cast<size_t>(c.framesInFile));
            EXPECT_EQ(errors, "");
        }
    }
}

}  // namespace

TEST_F(CaptureEngineTest, ARecordingPastTheFileSizeLimitGoesOnInTheNextNumberedFile) {
    // A lowered limit stands in for the 2 GB one: room for a few dozen frames per file.
    settings.codec_fps = 30;
    fileSizeLimit = 1500000;
    constexpr int kTicks = 90;
    script.beforeTick = [this](int tick) {
        showPicture(store, tick);
        if (tick == kTicks) engine->requestStop();
    };
    const std::string taken = folder.path() + "/take [1].avi";
    std::ofstream(taken) << "someone else's";  // the numbering skips names in use
    record();

    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(kTicks, "3.0"));
    // Every tick reached the encoder once, in order, across the files.
    ASSERT_EQ(tap.frames.size(), size_t(kTicks));
    for (int i = 0; i < kTicks; ++i) EXPECT_TRUE(tap.frames[i] == picture(i + 1)) << "frame " << i;

    int total = 0;
    int files = 0;
    for (int n = 0;; n = n == 0 ? 2 : n + 1) {
        const std::string name = n == 0 ? "take.avi" : "take [" + std::to_string(n) + "].avi";
        const std::string path = folder.path() + "/" + name;
        if (!std::filesystem::exists(path)) break;
        SCOPED_TRACE(name);
        ++files;
        EXPECT_LE(std::filesystem::file_size(path), uint64_t(fileSizeLimit));
        const ProbeResult p = probe(path);
        EXPECT_GT(p.frames, 0);
        std::string errors;
        EXPECT_EQ(decodeFrames(path, &errors).size(), size_t(p.frames));  // complete, from a key frame on
        EXPECT_EQ(errors, "");
        total += p.frames;
    }
    EXPECT_GE(files, 3) << "the limit was never reached";
    EXPECT_EQ(total, kTicks);
    EXPECT_EQ(std::filesystem::file_size(taken), 14u);
}

// The simulated scene at 1024 x 680, a quarter second further on every tick, as the viewfinder
// leaves it in the frame store for the internal path: 0x00RRGGBB words, top row first.
std::vector<uint32_t> sceneWords(int tick) {
    SimulatedScene scene(1024, 680);
    std::vector<uint8_t> bitmap(static_cast<size_t>(scene.outputStride()) * 680);
    scene.render(tick * 0.25, {}, "12:00:00.0", bitmap.data());
    std::vector<uint32_t> words(1024u * 680u);
    for (int y = 0; y < 680; ++y)
        for (int x = 0; x < 1024; ++x) {
            const uint8_t* bgr = &bitmap[static_cast<size_t>(679 - y) * scene.outputStride() + x * 3];
            words[static_cast<size_t>(y) * 1024 + x] = uint32_t(bgr[2]) << 16 | uint32_t(bgr[1]) << 8 | bgr[0];
        }
    return words;
}

// Where the chunks of a recording being written begin (after the 2,048-byte header area).
std::vector<int64_t> chunkStarts(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int64_t> starts;
    for (size_t at = 2048; at + 8 <= bytes.size();) {
        starts.push_back(int64_t(at));
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        at += 8 + length + (length & 1);
    }
    return starts;
}

// A file of 1024 x 680 pictures judged whole: ffprobe decodes every frame at that size without
// a complaint, and they are the pictures sent from `first` on (ffmpeg's PSNR against them; a
// frame lost or doubled would put every later one beside the wrong picture). Returns its frame
// count.
int judgeLargeFile(const std::string& path, const std::vector<std::vector<uint32_t>>& sent, size_t first,
                   const std::string& raw) {
    std::map<std::string, std::string> fields = vistrel::testing::probeVideo(path);
    EXPECT_EQ(fields["width"], "1024");
    EXPECT_EQ(fields["height"], "680");
    EXPECT_EQ(fields["exit"], "0");
    EXPECT_EQ(fields["unparsed"], "");
    const int frames = std::atoi(fields["nb_read_frames"].c_str());
    if (frames <= 0 || first + size_t(frames) > sent.size()) {
        ADD_FAILURE() << frames << " frames from picture " << first << " of " << sent.size();
        return std::max(frames, 0);
    }
    {
        std::ofstream out(raw, std::ios::binary | std::ios::trunc);
        for (size_t i = first; i < first + size_t(frames); ++i)
            out.write(reinterpret_cast<const char*>(sent[i].data()), std::streamsize(sent[i].size() * 4));
    }
    EXPECT_GE(vistrel::testing::psnrAgainstRaw(path, raw, "bgr0", 1024, 680, frames), 35.0);
    return frames;
}

// 1024 x 680 pictures through the roll-over (a lowered limit stands in for the 2 GB one; a
// picture this size reserves 5.6 MB) and through the repair of a file cut as a kill would leave
// it: every file whole, every frame at that size, the next file going on with the next picture.
TEST_F(CaptureEngineTest, LargePicturesRollOverAndRepairIntoWholeFiles) {
    constexpr int kTicks = 12;
    settings.codec_fps = 30;
    settings.codec_quality = 6;
    settings.fixedPictureSize = {1024, 680};
    fileSizeLimit = int64_t(1024) * 680 * 8 + 2048 + 250000;
    std::vector<std::vector<uint32_t>> sent;
    std::string cutFrom;
    size_t cutFileIndex = 0;
    size_t cutChunks = 0;
    const std::string cut = folder.path() + "/cut.avi";
    script.beforeTick = [&](int tick) {
        const std::vector<std::string> files = engine->outputFiles();
        const std::vector<int64_t> chunks = files.size() >= 2 ? chunkStarts(files.back()) : std::vector<int64_t>{};
        if (cutFrom.empty() && chunks.size() >= 3) {
            // A later file as a kill leaves it: torn in the middle of its last chunk.
            cutFrom = files.back();
            cutFileIndex = files.size() - 1;
            cutChunks = chunks.size();
            std::filesystem::copy_file(cutFrom, cut);
            const int64_t size = int64_t(std::filesystem::file_size(cut));
            std::filesystem::resize_file(cut, uintmax_t(chunks.back() + (size - chunks.back()) / 2));
        }
        sent.push_back(sceneWords(tick));
        {
            std::lock_guard<std::mutex> lock(store.mutex);
            store.recordingPixels = sent.back();
            ++store.frameCounter;
        }
        if (tick == kTicks) engine->requestStop();
    };
    record();
    EXPECT_TRUE(view.messages.empty()) << view.messages.front().text;
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(kTicks, "0.4") + " (1024 x 680)");

    const std::vector<std::string> files = engine->outputFiles();
    EXPECT_GE(files.size(), 3u) << "the limit was never reached";
    const std::string raw = folder.path() + "/sent.bgr0";
    size_t total = 0;
    std::vector<size_t> firstOf;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        EXPECT_LE(std::filesystem::file_size(path), uint64_t(fileSizeLimit));
        firstOf.push_back(total);
        total += size_t(judgeLargeFile(path, sent, total, raw));
    }
    EXPECT_EQ(total, size_t(kTicks));

    SCOPED_TRACE("the cut copy of " + cutFrom);
    ASSERT_FALSE(cutFrom.empty());
    const AviRepair::Result repaired = AviRepair::repair(cut);
    ASSERT_EQ(repaired.outcome, AviRepair::Outcome::Repaired) << repaired.message;
    EXPECT_GT(repaired.bytesCut, 0);
    EXPECT_EQ(repaired.frames, int(cutChunks) - 1);
    EXPECT_EQ(judgeLargeFile(cut, sent, firstOf[cutFileIndex], raw), repaired.frames);
}

// Stop pressed on the tick that fills a file: the full file is closed as usual and the
// recording ends there, without a next file and without an error, its summary counting the
// frames in the file. Also when that tick is one of a burst a late wake-up found due: the
// burst's next frame once went to the handle the roll-over had destroyed ("Encoder Error while
// ending encoding") and was counted though never written.
TEST_F(CaptureEngineTest, AStopOnTheTickThatFillsTheFileEndsTheRecordingQuietly) {
    settings.codec_fps = 30;
    fileSizeLimit = 1500000;
    encoderOverride = [this](CaptureEngine::EncoderCalls& enc) {
        enc.end = [this](int handle, int* totalBytes) {
            engine->requestStop();  // the user's Stop lands while the roll-over closes the file
            return InternalEncoder::end(handle, totalBytes);
        };
    };
    // A viewfinder that has a new picture for nearly every tick, even within a burst.
    std::atomic<bool> quit{false};
    std::thread viewfinder([&] {
        for (int p = 1; !quit; ++p) {
            showPicture(store, p);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // 0: one tick a wake-up. 4000: the second wake-up takes 120 ticks, and the file fills
    // during them.
    for (const int64_t msPerTick : {0, 4000}) {
        SCOPED_TRACE(msPerTick);
        std::filesystem::remove(file());
        view.messages.clear();
        script.reset([this](int tick) {
            if (tick == 200) engine->requestStop();  // a watchdog: the limit is reached long before
        });
        script.msPerTick = msPerTick;
        record();

        EXPECT_TRUE(view.messages.empty()) << view.messages.front().text;
        EXPECT_FALSE(std::filesystem::exists(folder.path() + "/take [2].avi"));
        const ProbeResult p = probe(file());
        EXPECT_GT(p.frames, 10);
        EXPECT_LT(p.frames, 120);
        std::string errors;
        EXPECT_EQ(decodeFrames(file(), &errors).size(), size_t(p.frames));
        EXPECT_EQ(errors, "");
        EXPECT_EQ(engine->outputFiles(), std::vector<std::string>{file()});
        const std::string summaryText = view.lastStatus(StatusPart::Activity);
        EXPECT_EQ(summaryText.rfind("AVI: " + std::to_string(p.frames) + " ", 0), 0u) << summaryText;
    }
    quit = true;
    viewfinder.join();
}

// A recording beside a stream that goes on after the camera came back at another size: the
// stream, whose header announced the first size, refuses it, and the recording ends before it
// makes its next numbered file (once an empty "take [1].avi" was left and named).
TEST_F(CaptureEngineTest, AStreamThatRefusesTheReturningSizeLeavesNoEmptyFile) {
    settings.codec_fps = 30;
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    StreamWriter stream(devNull, StreamFormat::Y4m);
    makeEngine();
    engine->setFrameSink(&stream);
    script.beforeTick = [this](int tick) {
        showPicture(store, tick);
        if (tick == 5) engine->requestStop();
    };
    record();
    ASSERT_EQ(probe(file()).frames, 5);
    EXPECT_EQ(stream.framesWritten() + engine->sinkFramesDropped(), 5);

    settings.fixedPictureSize = {640, 480};  // the camera's own size, now another
    ASSERT_TRUE(engine->continueRecording());
    showPicture(store, 6);  // the camera's first picture since it came back
    engine->waitForEnd();
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/take [1].avi"));
    EXPECT_EQ(engine->outputFiles(), std::vector<std::string>{file()});
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(stream.failure(), StreamWriter::Failure::SizeChanged);
    EXPECT_EQ(stream.failureText(), "the camera came back at 640 x 480, not at the stream's size");
    ::close(devNull);
}

// A stop asked for while the set-up looks for a free name ends the recording there: no
// numbered file, no error.
TEST_F(CaptureEngineTest, StopWhileNamingEndsTheRecordingBeforeAnyFile) {
    { std::ofstream(file()) << "an earlier take"; }
    script.reset([this](int tick) { showPicture(store, tick); });
    CaptureEngine::Services services;
    services.makeClock = [this](std::function<void()> onExpiry) {
        return std::make_unique<ScriptedClock>(script, std::move(onExpiry));
    };
    services.makeWriter = [this] {
        engine->requestStop();  // made right before the name
        return std::make_unique<ExternalCodecWriter>();
    };
    engine = std::make_unique<CaptureEngine>(view, settings, store, captureHold, std::move(services));
    ASSERT_TRUE(engine->startRecording());
    engine->waitForEnd();
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/take [1].avi"));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.lastStatus(StatusPart::Activity), summary(0, "0.0"));
    EXPECT_FALSE(view.recordingShown);
    EXPECT_EQ(view.count("recordingStopped"), 1);
    EXPECT_FALSE(engine->recording());
}

TEST_F(CaptureEngineTest, FullDiskEndsTheRecordingWithAPlayableFile) {
    // A file-size limit makes the file system refuse writes past 400 kB, as a full disk does.
    settings.codec_fps = 30;
    script.beforeTick = [this](int tick) {
        showPicture(store, tick);
        if (tick == 300) engine->requestStop();  // the limit comes long before this
    };
    makeEngine();
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 400000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    record();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages[0].text, text("Encoder Error while writing frame"));
    // The tap saw every frame handed to the encoder, the refused one last.
    const int ticks = static_cast<int>(tap.count());
    EXPECT_GT(ticks, 5);
    EXPECT_LT(ticks, 300);
    EXPECT_FALSE(engine->recording());
    const std::string summaryText = view.lastStatus(StatusPart::Activity);
    EXPECT_EQ(summaryText.rfind("AVI: " + std::to_string(ticks) + " ", 0), 0u) << summaryText;
    // Every frame written before the refusal plays back.
    const ProbeResult p = probe(file());
    EXPECT_EQ(p.frames, ticks - 1);
    EXPECT_EQ(decodeFrames(file()).size(), static_cast<size_t>(ticks - 1));
}

namespace {

// A viewfinder thread that shows a new picture every 66 ms (about 15 per second).
class PictureFeeder {
public:
    explicit PictureFeeder(FrameStore& store)
        : thread_([this, &store] {
              for (int p = 1; !quit_; ++p) {
                  showPicture(store, p);
                  std::this_thread::sleep_for(std::chrono::milliseconds(66));
              }
          }) {}
    ~PictureFeeder() {
        quit_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

int summaryTicks(const std::string& summary) {
    int ticks = -1;
    std::sscanf(summary.c_str(), "AVI: %d", &ticks);
    return ticks;
}

// On the real clock: a recording of about 1.2 s, 2 s paused, 1.2 s holds only the unpaused
// time, in frames and in the elapsed time it shows: 30 ticks a second of it,
// and at most the ticks in progress when the pause and the stop came, never the paused 60.
TEST(CaptureEngineRealTime, PausedTimeIsNeitherRecordedNorCounted) {
    TempFolder folder;
    FakeView view;
    AppSettings settings;
    settings.output_folder = folder.path();
    settings.file_format = "paused";
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 0;
    settings.codec_fps = 30;
    FrameStore store;
    std::atomic<int> hold{0};
    PictureFeeder feeder(store);
    CaptureEngine engine(view, settings, store, hold);

    using Clock = std::chrono::steady_clock;
    auto runFor = [&engine](int ms) {
        const auto begin = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return std::chrono::duration<double>(Clock::now() - begin).count();
    };
    ASSERT_TRUE(engine.startRecording());
    double unpaused = runFor(1200);
    ASSERT_TRUE(engine.setPaused(true));
    runFor(2000);
    ASSERT_TRUE(engine.setPaused(false));
    unpaused += runFor(1200);
    engine.requestStop();
    engine.waitForEnd();

    const int frames = probe(folder.path() + "/paused.avi").frames;
    EXPECT_EQ(frames, summaryTicks(view.lastStatus(StatusPart::Activity)));
    EXPECT_LE(frames, static_cast<int>(unpaused * 30) + 3);
    EXPECT_GT(frames, 30);
    for (const std::string& text : view.statusHistory[StatusPart::Activity]) {
        if (text.rfind("0:00:", 0) != 0) continue;
        EXPECT_LE(std::stoi(text.substr(5)), 2) << text;
    }
}

// A sound server that takes the connection but never answers holds the set-up for the time the
// source gets to open. The ticks start after that wait: the file's first 60 frames reach the
// encoder over the two seconds they stand for, not in a burst of the set-up's 90 caught-up
// ticks of the same few pictures.
TEST(CaptureEngineRealTime, ASoundServerThatNeverAnswersIsNoBurstOfTicksAtTheStart) {
    TempFolder folder;
    const std::string socketPath = folder.path() + "/hung-server";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);  // connections wait in the backlog: never accepted, never answered
    const char* const savedServer = std::getenv("PULSE_SERVER");
    const std::string saved = savedServer ? savedServer : "";
    ::setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);

    FakeView view;
    AppSettings settings;
    settings.output_folder = folder.path();
    settings.file_format = "hung";
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 0;
    settings.codec_fps = 30;
    settings.sound_source = "default";
    FrameStore store;
    std::atomic<int> hold{0};
    std::vector<std::chrono::steady_clock::time_point> encoded;  // when each frame reached the encoder
    CaptureEngine::Services services;
    services.encoder.encodeFrame = [&encoded](int handle, const VideoFrame* frame, int* size, int* flags) {
        encoded.push_back(std::chrono::steady_clock::now());
        return InternalEncoder::encodeFrame(handle, frame, size, flags);
    };
    {
        PictureFeeder feeder(store);
        CaptureEngine engine(view, settings, store, hold, services);
        ASSERT_TRUE(engine.startRecording());
        for (int i = 0; i < 3000 && engine.ticksSoFar() < 60; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine.requestStop();
        engine.waitForEnd();
    }
    if (savedServer)
        ::setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        ::unsetenv("PULSE_SERVER");
    ::close(listener);

    ASSERT_GE(encoded.size(), 60u);
    EXPECT_EQ(probe(folder.path() + "/hung.avi").frames, int(encoded.size()));
    // Frames 1 to 60 stand for 59 periods (1.97 s); a late first wake-up may shorten that a little.
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(encoded[59] - encoded[0]).count();
    EXPECT_GT(span, 1000) << "the first 60 frames came in " << span << " ms";
    EXPECT_NE(view.lastStatus(StatusPart::Activity).find(" - "), std::string::npos)
        << "the missing sound is not named: " << view.lastStatus(StatusPart::Activity);
}

TEST(CaptureEngineRealTime, RecordsOnTheSteadyClockWithGraphAndNumberedNames) {
    TempFolder folder;
    FakeView view;
    AppSettings settings;
    settings.output_folder = folder.path() + "/ ";
    settings.file_format = "take";
    settings.aeaf_on_start_capture = 0;
    settings.frame_size_stats = 1;
    settings.codec_fps = 30;
    FrameStore store;
    std::atomic<int> hold{0};
    PictureFeeder feeder(store);
    auto engine = std::make_unique<CaptureEngine>(view, settings, store, hold);

    ASSERT_TRUE(engine->startRecording());
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    engine->requestStop();
    engine->waitForEnd();
    EXPECT_EQ(settings.output_folder, folder.path());  // the trimmed folder is kept

    const std::string first = folder.path() + "/take.avi";
    const int ticks = summaryTicks(view.lastStatus(StatusPart::Activity));
    EXPECT_GT(ticks, 20);
    ProbeResult p = probe(first);
    EXPECT_EQ(p.frames, ticks);
    EXPECT_NEAR(p.rate, 30.0, 0.01);
    std::string errors;
    EXPECT_EQ(decodeFrames(first, &errors).size(), static_cast<size_t>(ticks));
    EXPECT_EQ(errors, "");
    view.locked([&] {
        EXPECT_GE(view.graphDraws, 2);  // twice a second
        EXPECT_EQ(view.graphClears, 1);
        EXPECT_EQ(view.lastBars.size(), 100u);
        const std::string label = view.graphScaleText;
        EXPECT_TRUE(label.size() > 2 && label.substr(label.size() - 2) == "Kb") << label;
        EXPECT_NE(label, "0Kb");
    });

    // The next recording takes a new name and leaves the first file alone. Destroying the
    // engine while it records stops it and completes the file.
    ASSERT_TRUE(engine->startRecording());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.reset();
    EXPECT_EQ(probe(first).frames, ticks);
    p = probe(folder.path() + "/take [1].avi");
    EXPECT_GT(p.frames, 0);
    EXPECT_EQ(p.frames, summaryTicks(view.lastStatus(StatusPart::Activity)));
}

}  // namespace
