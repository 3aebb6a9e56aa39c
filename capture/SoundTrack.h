#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vistrel {

// Turns the captured sound of one recording into its audio chunks, kept to the tick clock.
//
// The pictures' clock is the tick clock: after n frames the file holds n / fps seconds of
// pictures, so it must hold n * rate / fps sound frames. The sound card's clock drifts from it
// (100 ppm is 60 ms in 10 minutes), and sources deliver in blocks of their own size (a
// microphone every few milliseconds, some virtual sources seconds at once), so the frames are
// not simply written as they come:
// - a picture is taken at its tick but stands a period earlier in the file, and shows what
//   happened during the period before the tick: the sound heard by a tick fills the file up
//   to half a period before that tick's picture;
// - the sound is placed by where the tick clock stands when it is taken, not by the pictures
//   written nor by the ticks handled: a wake-up that finds several ticks due (those of the
//   set-up, or of a long write) has heard the sound of all of them before its first is
//   handled; with compensation a tick without a new picture is held back and written later at
//   its own place; and an engine thread held up after a wake-up takes sound that belongs to
//   ticks the next wake-up will catch up. So what has been heard by now ends where the clock
//   stands now (less half a period, as above), and the lag below is read against that; the
//   pictures written only bound what may go out;
// - until the source hands over its first frames the file gets silence as the ticks go;
//   those frames are placed so that they end at that point: one that first hands over what
//   it held before the recording has that part left out;
// - the lag (frames the ticks ask for minus frames arrived) is then 0 right after each
//   delivery; its smallest value over windows (at least half a second, and two of the
//   source's deliveries long) is smoothed, and one that differs from 0 by more than kToleranceMs is corrected
//   within the next window by repeating (card slower) or leaving out (card faster) single
//   frames spread evenly, at most one in 8 and at least one in kCorrectionSpacing;
// - time the tick clock leaves out (a hold for AE/AF, a stall longer than it catches up)
//   puts the pictures behind at once; sound more than a frame ahead of the clock is then left
//   out at once;
// - a source that has gone, or that falls kStallMs behind, is replaced by silence
//   of the right length, so the sound never falls behind the pictures;
// - no chunk carries sound ahead of the pictures, and the last one is cut or padded with
//   silence to exactly n * rate / fps frames: the lengths agree within one frame.
// The lag is read once a tick: a source that delivers in blocks longer than a tick shows its
// drift only a tick at a time, so for it the sound keeps within about one frame plus that tick.
// A chunk goes out whenever a quarter second has gathered (and at the end), in capture order.
// Engine thread only.
class SoundTrack {
public:
    // Moves up to `maxFrames` captured frames into the buffer; returns how many.
    using Take = std::function<size_t(int16_t* frames, size_t maxFrames)>;

    static constexpr int kToleranceMs = 3;
    static constexpr int kStallMs = 3000;
    // Sound kept beyond what the tick clock says has been heard and not yet written (held-back
    // pictures wait for theirs however long), and the most kept at all.
    static constexpr int kPendingSeconds = 8;
    static constexpr int kMostPendingSeconds = 600;
    static constexpr int kSmoothing = 2;
    static constexpr int kCorrectionSpacing = 1000;

    SoundTrack(int sampleRate, int channels, int fps);

    // After each tick, with the pictures written so far. Returns the interleaved samples of the
    // chunk to write now, empty when none is due. `lost`: the source will deliver nothing more.
    // `clock`: where the tick clock stands now, in periods since this track's start (tick n
    // falls due at n), whatever ticks have been handled or held back so far.
    const std::vector<int16_t>& advance(int32_t frames, double clock, const Take& take, bool lost);
    // The last chunk: whatever is due up to `frames`, padded with silence.
    const std::vector<int16_t>& finish(int32_t frames, const Take& take);

    // Before the file being written is closed for the next: whatever has arrived of the sound
    // of the `frames` pictures written so far, so that the file's sound is as long as its pictures.
    // `clock` as for advance().
    const std::vector<int16_t>& flush(int32_t frames, double clock, const Take& take);

    // The sound frames that `frames` pictures last.
    int64_t framesOwed(int32_t frames) const { return owed(frames); }
    int64_t framesWritten() const { return written_; }
    // Frames repeated (positive) or left out (negative) so far to follow the tick clock.
    int64_t framesCorrected() const { return corrected_; }
    int64_t silenceFrames() const { return silence_; }
    // Frames left out at once because ticks came late.
    int64_t droppedFrames() const { return dropped_; }

private:
    int64_t owed(int32_t frames) const { return int64_t(frames) * rate_ / fps_; }
    // The place in the file of the sound heard by the time `ticks` periods have passed. A
    // picture is taken at its tick and stands one period earlier in the file (the first at 0);
    // what it shows happened during the period before its tick, half a period earlier on
    // average. So the sound heard up to a tick reaches half-way into the period before that
    // tick's picture; the rest is filled at the end. With `ticks` the pictures written, the
    // most sound that may go out with them.
    int64_t soundDue(double ticks) const { return ticks <= 0.5 ? 0 : int64_t((ticks - 0.5) * rate_ / fps_); }
    void alignFirstArrival(int64_t due);
    void leaveOutSoundAheadOf(double clock);
    void startWindow(int64_t due);
    // `due`: the sound frames the tick clock says have been heard by now.
    int64_t pull(const Take& take, int64_t due);
    void trackLag(double clock);
    void fillSilence(int64_t frames);
    const std::vector<int16_t>& emit(int64_t room);

    int rate_;
    int channels_;
    int fps_;
    std::vector<int16_t> pending_;  // arrived, not yet written
    std::vector<int16_t> chunk_;
    int64_t written_ = 0;
    int64_t corrected_ = 0;
    int64_t silence_ = 0;
    int64_t dropped_ = 0;
    int64_t correction_ = 0;  // frames still to repeat (> 0) or leave out (< 0)
    int64_t spacingCount_ = 0;
    int64_t spacing_ = 0;  // one frame in so many is repeated or left out
    int64_t largestArrival_ = 0;
    int64_t windowEnd_ = 0;  // owed frames at which the current window closes
    int64_t windowMin_ = INT64_MAX;
    double smoothedLag_ = 0;  // the lag now, less the corrections made since
    bool started_ = false;    // the source has handed over its first frames
};

}  // namespace vistrel
