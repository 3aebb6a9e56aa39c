#include "capture/SoundTrack.h"

#include <algorithm>

namespace vistrel {

SoundTrack::SoundTrack(int sampleRate, int channels, int fps) : rate_(sampleRate), channels_(channels), fps_(fps) {
    pending_.reserve(size_t(rate_) * size_t(channels_));
    chunk_.reserve(size_t(rate_) * size_t(channels_));
}

// Everything the capture holds now. What the clock says is heard and not yet written is kept
// (the pictures it belongs to may be held back for as long as the camera sends none), and
// kPendingSeconds beyond it; past that, or past kMostPendingSeconds, the oldest go. Returns how
// many came.
int64_t SoundTrack::pull(const Take& take, int64_t due) {
    const size_t ch = size_t(channels_);
    const size_t step = size_t(rate_) / 10;
    int64_t arrived = 0;
    for (;;) {
        const size_t have = pending_.size() / ch;
        pending_.resize((have + step) * ch);
        const size_t got = take(pending_.data() + have * ch, step);
        pending_.resize((have + got) * ch);
        arrived += int64_t(got);
        if (got < step) break;
    }
    largestArrival_ = std::max(largestArrival_, arrived);
    const int64_t keep = std::min<int64_t>(std::max<int64_t>(due - written_, 0) + int64_t(rate_) * kPendingSeconds,
                                           int64_t(rate_) * kMostPendingSeconds);
    const size_t limit = size_t(keep) * ch;
    if (pending_.size() > limit) pending_.erase(pending_.begin(), pending_.end() - std::ptrdiff_t(limit));
    return arrived;
}

void SoundTrack::trackLag(double clock) {
    if (!started_) return;
    const int64_t due = soundDue(clock);
    const int64_t lag = due - written_ - int64_t(pending_.size()) / channels_;
    windowMin_ = std::min(windowMin_, lag);
    if (due < windowEnd_) return;
    // A window's smallest lag is read at a tick, up to a tick after the block arrived: the
    // windows are smoothed, so that this jitter never reads as drift.
    smoothedLag_ += (double(windowMin_) - smoothedLag_) / kSmoothing;
    correction_ = std::abs(smoothedLag_) * 1000 > double(kToleranceMs) * rate_ ? int64_t(smoothedLag_) : 0;
    windowMin_ = INT64_MAX;
    startWindow(due);
}

// A window outlasts two of the source's deliveries, and half a second at least.
void SoundTrack::startWindow(int64_t due) {
    const int64_t window = std::max<int64_t>(rate_ / 2, 2 * largestArrival_);
    windowEnd_ = due + window;
    spacing_ = correction_ ? std::clamp<int64_t>(window / std::abs(correction_), 8, kCorrectionSpacing) : 0;
}

void SoundTrack::fillSilence(int64_t frames) {
    if (frames <= 0) return;
    pending_.insert(pending_.end(), size_t(frames) * size_t(channels_), 0);
    silence_ += frames;
}

// Moves pending frames into the chunk, at most `room` of them, repeating or leaving out one
// frame in every kCorrectionSpacing while a correction is due.
const std::vector<int16_t>& SoundTrack::emit(int64_t room) {
    const size_t ch = size_t(channels_);
    const size_t available = pending_.size() / ch;
    chunk_.clear();
    size_t in = 0;
    int64_t out = 0;
    while (in < available && out < room) {
        const int16_t* frame = &pending_[in * ch];
        if (correction_ != 0 && ++spacingCount_ >= spacing_) {
            spacingCount_ = 0;
            if (correction_ < 0) {  // the card runs fast: this frame is left out
                ++in;
                ++correction_;
                --corrected_;
                smoothedLag_ += 1;
                continue;
            }
            chunk_.insert(chunk_.end(), frame, frame + ch);  // the card runs slow: repeated
            --correction_;
            ++corrected_;
            smoothedLag_ -= 1;
            if (++out >= room) break;
        }
        chunk_.insert(chunk_.end(), frame, frame + ch);
        ++in;
        ++out;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(in * ch));
    written_ += out;
    return chunk_;
}

// The first frames to arrive end now: what came before them was silence (a source that
// starts late: the file has it already), or was captured before the first picture (a source
// that hands over what it held) and is left out. The lag windows start from here.
void SoundTrack::alignFirstArrival(int64_t due) {
    const size_t ch = size_t(channels_);
    const int64_t lag = due - written_ - int64_t(pending_.size() / ch);
    if (lag > 0) {
        pending_.insert(pending_.begin(), size_t(lag) * ch, 0);
        silence_ += lag;
    } else if (lag < 0) {
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(size_t(-lag) * ch));
    }
    started_ = true;
    startWindow(due);
}

// Time the tick clock left out (a hold, a stall beyond its catch-up) leaves the pictures
// behind the sound at once: the sound follows at once too, leaving out what is more than a
// frame further ahead, as a gradual correction would stay out of sync for seconds.
void SoundTrack::leaveOutSoundAheadOf(double clock) {
    // A period and a half of room: the source's blocks and the timer's whole milliseconds
    // never make sound that is on time look ahead.
    const size_t ch = size_t(channels_);
    const int64_t period = int64_t(rate_) / fps_;
    const int64_t ahead = int64_t(pending_.size() / ch) - (soundDue(clock) - written_) - period / 2;
    if (ahead <= period) return;
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(size_t(ahead) * ch));
    dropped_ += ahead;
}

const std::vector<int16_t>& SoundTrack::advance(int32_t frames, double clock, const Take& take, bool lost) {
    // Where the clock stands places the sound; the pictures written bound what may go out.
    const int64_t due = soundDue(clock);
    const int64_t arrived = pull(take, due);
    if (!started_ && arrived > 0)
        alignFirstArrival(due);
    else if (!started_)  // nothing heard yet: silence so far
        fillSilence(due - written_ - int64_t(pending_.size()) / channels_);
    if (started_) leaveOutSoundAheadOf(clock);
    const int64_t waiting = int64_t(pending_.size()) / channels_;
    const int64_t lag = due - written_ - waiting;
    if (lost)
        fillSilence(lag);
    else if (lag > int64_t(kStallMs) * rate_ / 1000)
        fillSilence(lag);
    trackLag(clock);
    if (int64_t(pending_.size()) / channels_ < rate_ / 4) {
        chunk_.clear();
        return chunk_;
    }
    return emit(soundDue(frames) - written_);
}

const std::vector<int16_t>& SoundTrack::flush(int32_t frames, double clock, const Take& take) {
    if (pull(take, soundDue(clock)) > 0 && !started_) alignFirstArrival(soundDue(clock));
    return emit(owed(frames) - written_);
}

const std::vector<int16_t>& SoundTrack::finish(int32_t frames, const Take& take) {
    const int64_t due = owed(frames);
    pull(take, due);
    emit(due - written_);
    const int64_t missing = due - written_;
    if (missing > 0) {
        chunk_.insert(chunk_.end(), size_t(missing) * size_t(channels_), 0);
        silence_ += missing;
        written_ = due;
    }
    pending_.clear();
    return chunk_;
}

}  // namespace vistrel
