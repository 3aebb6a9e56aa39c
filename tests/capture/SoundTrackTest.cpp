#include "capture/SoundTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vistrel {
namespace {

constexpr int kRate = 48000;
constexpr int kFps = 30;

// A sound card whose clock runs `ppm` off the tick clock and that hands over its frames in
// blocks of `blockMs`. Each stereo frame carries its own capture number, so where it lands in
// the file tells how far the sound has moved against the pictures.
// `startSeconds`: when its first frame was captured; a source that starts late has it after 0, one
// that first hands over what it held before the recording before 0.
struct DriftingSource {
    double ppm;
    int blockMs;
    double startSeconds = 0;
    int64_t delivered = 0;
    int64_t handedOver = 0;
    bool gone = false;

    void advanceTo(double seconds) {
        if (gone || seconds < startSeconds) return;
        const double frames = (seconds - startSeconds) * kRate * (1.0 + ppm * 1e-6);
        const int64_t block = int64_t(kRate) * blockMs / 1000;
        delivered = int64_t(frames) / block * block;
    }
    size_t take(int16_t* out, size_t max) {
        size_t n = 0;
        for (; n < max && handedOver < delivered; ++n, ++handedOver) {
            out[2 * n] = int16_t(handedOver & 0x7fff);
            out[2 * n + 1] = int16_t(handedOver >> 15);
        }
        return n;
    }
    double captureTime(int64_t number) const { return startSeconds + double(number) / (kRate * (1.0 + ppm * 1e-6)); }
};

struct Outcome {
    int64_t written = 0;
    double worstOffset = 0;  // seconds between a frame's place in the file and its capture time
    int64_t silence = 0;
};

// Reads each written frame's capture number back and measures how far it stands from where the
// tick clock puts it. Tick n's picture, taken at n / fps, stands at (n - 1) / fps in the file
// and shows the period before its tick: the sound heard half-way through that period stands
// there too.
// `lateAt`: the tick clock left `lateSeconds` out before that tick (a hold for AE/AF, a stall
// beyond its catch-up), so the ticks came that much later, with the pictures: the sound heard
// meanwhile has one period's room, and is not judged; the sound after it is judged that much
// earlier.
struct Judge {
    explicit Judge(const DriftingSource& s, int32_t late = -1, double seconds = 0)
        : source(s), lateAt(late), lateSeconds(seconds) {}

    const DriftingSource& source;
    int32_t lateAt;
    double lateSeconds;
    Outcome outcome;

    void operator()(const std::vector<int16_t>& chunk) {
        for (size_t i = 0; i + 1 < chunk.size(); i += 2, ++outcome.written) {
            if (chunk[i] == 0 && chunk[i + 1] == 0) continue;  // silence
            const int64_t number = int64_t(chunk[i]) | int64_t(chunk[i + 1]) << 15;
            double captured = source.captureTime(number);
            const double lateFrom = double(lateAt - 1) / kFps, lateTo = double(lateAt) / kFps + lateSeconds;
            if (lateAt > 0 && captured > lateFrom && captured < lateTo) continue;
            if (lateAt > 0 && captured >= lateTo) captured -= lateSeconds;
            const double offset = double(outcome.written) / kRate - (captured - 0.5 / kFps);
            outcome.worstOffset = std::max(outcome.worstOffset, std::abs(offset));
        }
    }
};

// One tick per wake-up, each on time unless time is left out before `lateAt` (see Judge).
Outcome record(DriftingSource& source, int32_t frames, int32_t loseAt = -1, int32_t lateAt = -1,
               double lateSeconds = 0) {
    SoundTrack track(kRate, 2, kFps);
    const SoundTrack::Take take = [&source](int16_t* out, size_t max) { return source.take(out, max); };
    Judge judge(source, lateAt, lateSeconds);
    for (int32_t n = 1; n <= frames; ++n) {
        if (n == loseAt) source.gone = true;
        source.advanceTo(double(n) / kFps + (lateAt > 0 && n >= lateAt ? lateSeconds : 0));
        judge(track.advance(n, n, take, source.gone));
    }
    judge(track.finish(frames, take));
    judge.outcome.silence = track.silenceFrames();
    EXPECT_EQ(judge.outcome.written, track.framesWritten());
    return judge.outcome;
}

// The engine's turns when wake-ups find several ticks due: the first comes after a set-up of
// `setUpSeconds` and takes every tick that fell due meanwhile, and the one due at `heldAt`
// comes `heldSeconds` late and takes the ticks missed. Each tick of such a burst is handled at
// once, with no new sound in between. With compensation the camera's picture is new at each
// wake-up's first tick only: the burst's other ticks are held back, and written (as blends)
// with the next new picture. `slowTurnAt`: the engine thread is held up for `slowTurnSeconds`
// after that tick's wake-up, before its sound is taken, so that the sound reaches ticks the next
// wake-up catches up.
Outcome recordInBursts(DriftingSource& source, int32_t frames, double setUpSeconds, bool compensation, int32_t heldAt,
                       double heldSeconds, int32_t slowTurnAt = -1, double slowTurnSeconds = 0) {
    SoundTrack track(kRate, 2, kFps);
    const SoundTrack::Take take = [&source](int16_t* out, size_t max) { return source.take(out, max); };
    Judge judge(source);
    int32_t taken = 0;
    int32_t written = 0;
    double wakeUp = setUpSeconds;
    while (taken < frames) {
        source.advanceTo(wakeUp);
        const int32_t first = taken + 1;
        taken = std::min(frames, std::max(first, int32_t(wakeUp * kFps + 1e-6)));
        double now = wakeUp;
        for (int32_t tick = first; tick <= taken; ++tick) {
            if (!compensation || tick == first) written = tick;
            if (tick == slowTurnAt) source.advanceTo(now += slowTurnSeconds);
            judge(track.advance(written, now * kFps, take, false));
        }
        wakeUp = std::max(now, double(taken + 1) / kFps + (taken + 1 == heldAt ? heldSeconds : 0));
    }
    judge(track.finish(written, take));
    EXPECT_EQ(judge.outcome.written, int64_t(written) * kRate / kFps);  // as long as the pictures
    EXPECT_EQ(judge.outcome.written, track.framesWritten());
    return judge.outcome;
}

TEST(SoundTrack, StaysWithThePicturesWhateverTheDriftAndTheBlockSize) {
    struct Case {
        double ppm;
        int blockMs;
    };
    // 1% is the tick clock's own error at 30 fps (33 ms ticks); blocks of two seconds are what
    // PulseAudio's sine source delivers, and their drift shows only a tick at a time.
    const Case cases[] = {{0, 10},     {100, 10},   {-100, 10},  {1000, 10},  {-1000, 20},
                          {10000, 10}, {-10000, 5}, {100, 2000}, {-100, 2000}};
    const int32_t tenMinutes = 10 * 60 * kFps;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ppm << " ppm, blocks of " << c.blockMs << " ms");
        DriftingSource source{c.ppm, c.blockMs};
        const Outcome outcome = record(source, tenMinutes);
        EXPECT_EQ(outcome.written, int64_t(tenMinutes) * kRate / kFps);  // as long as the pictures
        const double allowed = c.blockMs * 1e-3 > 1.0 / kFps ? 2.0 / kFps : 1.0 / kFps;
        EXPECT_LE(outcome.worstOffset, allowed);
    }
}

TEST(SoundTrack, ASourceThatStartsLateOrHandsOverOldSoundFirstIsPlacedByItsFirstDelivery) {
    // Late by less and more than the stall limit; a second and a half of sound from before Start.
    for (const double start : {1.3, 4.0, -1.5}) {
        SCOPED_TRACE(testing::Message() << "first frame captured at " << start << " s");
        DriftingSource source{0, 10, start};
        const int32_t frames = 10 * kFps;
        const Outcome outcome = record(source, frames);
        EXPECT_EQ(outcome.written, int64_t(frames) * kRate / kFps);
        EXPECT_LE(outcome.worstOffset, 1.0 / kFps);
        EXPECT_NEAR(double(outcome.silence) / kRate, std::max(start, 0.0), 0.05);
    }
}

TEST(SoundTrack, ALostSourceGoesOnAsSilenceOfTheRightLength) {
    DriftingSource source{0, 10};
    const int32_t frames = 20 * kFps;
    const Outcome outcome = record(source, frames, 5 * kFps);
    EXPECT_EQ(outcome.written, int64_t(frames) * kRate / kFps);
    EXPECT_NEAR(double(outcome.silence) / kRate, 15.0, 0.1);
    EXPECT_LE(outcome.worstOffset, 1.0 / kFps);
}

TEST(SoundTrack, TicksThatComeLateLeaveOutTheSoundInBetweenAtOnce) {
    for (const double late : {0.02, 0.2, 1.5}) {
        SCOPED_TRACE(testing::Message() << "ticks late by " << late << " s");
        DriftingSource source{0, 10};
        const int32_t frames = 20 * kFps;
        const Outcome outcome = record(source, frames, -1, 5 * kFps, late);
        EXPECT_EQ(outcome.written, int64_t(frames) * kRate / kFps);
        EXPECT_LE(outcome.worstOffset, 1.0 / kFps);
    }
}

// With compensation a camera that sends no picture holds its ticks back: the sound heard
// meanwhile waits for them, however long, and goes out with them once the next picture comes.
// (It was kept for 8 s at most: a 12 s stall left the file silent from 20 s to 33 s, a 9 s one
// put the sound 0.96 s early for 10 s.)
TEST(SoundTrack, PicturesHeldBackForLongStillGetTheSoundOfTheirTime) {
    for (const double stall : {2.0, 9.0, 12.0}) {
        SCOPED_TRACE(testing::Message() << "no picture for " << stall << " s");
        DriftingSource source{0, 10};
        SoundTrack track(kRate, 2, kFps);
        const SoundTrack::Take take = [&source](int16_t* out, size_t max) { return source.take(out, max); };
        Judge judge(source);
        const int32_t frames = 30 * kFps;
        const int32_t from = 5 * kFps, to = from + int32_t(stall * kFps);
        int32_t written = 0;
        for (int32_t n = 1; n <= frames; ++n) {
            source.advanceTo(double(n) / kFps);
            if (n < from || n >= to) written = n;  // the ticks in between are held back
            judge(track.advance(written, n, take, false));
        }
        judge(track.finish(written, take));
        EXPECT_EQ(judge.outcome.written, int64_t(frames) * kRate / kFps);
        EXPECT_LE(judge.outcome.worstOffset, 1.0 / kFps);
        EXPECT_LT(track.silenceFrames(), kRate / 20);  // no more than the first delivery's alignment
    }
}

TEST(SoundTrack, ChunksComeAtLeastOnceASecondAndNeverAheadOfThePictures) {
    DriftingSource source{500, 10};
    SoundTrack track(kRate, 2, kFps);
    const SoundTrack::Take take = [&source](int16_t* out, size_t max) { return source.take(out, max); };
    int32_t lastChunkAt = 0;
    for (int32_t n = 1; n <= 10 * kFps; ++n) {
        source.advanceTo(double(n) / kFps);
        if (!track.advance(n, n, take, false).empty()) {
            EXPECT_LE(n - lastChunkAt, kFps) << "no chunk for more than a second before frame " << n;
            lastChunkAt = n;
        }
        EXPECT_LE(track.framesWritten(), int64_t(n) * kRate / kFps);
    }
}

TEST(SoundTrack, FollowsTheTickClockThroughCaughtUpTicksAndHeldBackPictures) {
    struct Case {
        double setUpSeconds;  // the first wake-up takes the ticks due by then at once
        double sourceStart;   // when the source's first frame was captured
        bool compensation;
        int32_t heldAt;  // a wake-up that came late and took the ticks missed
        double heldSeconds;
        int32_t slowTurnAt = -1;  // the engine thread held up before that tick's sound is taken
        double slowTurnSeconds = 0;
    };
    const Case cases[] = {
        {2.52, 0, true, -1, 0},  // a set-up waited for the source, which heard all along
        {2.52, 0, false, -1, 0},          {3.23, 1.7, true, -1, 0},  // the source opened during the set-up, late
        {0.04, 0, true, 150, 0.4},                                   // a long write held the engine up mid-recording
        {0.04, 0, false, 150, 0.4},       {1.0, 0.3, true, 240, 0.2},
        {0.04, 0, false, -1, 0, 90, 0.6}, {0.04, 0, true, -1, 0, 90, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "set-up " << c.setUpSeconds << " s, source from " << c.sourceStart
                                        << " s, compensation " << c.compensation << ", tick " << c.heldAt << " late by "
                                        << c.heldSeconds << " s, tick " << c.slowTurnAt << " slow by "
                                        << c.slowTurnSeconds << " s");
        DriftingSource source{0, 10, c.sourceStart};
        const Outcome outcome = recordInBursts(source, 20 * kFps, c.setUpSeconds, c.compensation, c.heldAt,
                                               c.heldSeconds, c.slowTurnAt, c.slowTurnSeconds);
        EXPECT_LE(outcome.worstOffset, 1.0 / kFps);
    }
}

}  // namespace
}  // namespace vistrel
