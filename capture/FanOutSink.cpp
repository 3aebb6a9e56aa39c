/*
 * Runs a recording through one feeder per sink: begin creates the feeders, write offers them each
 * frame, and end, a refused begin or the destructor tears them down in finishBranches, which keeps
 * their drop counts.
 */
#include "capture/FanOutSink.h"

namespace vistrel {

FanOutSink::FanOutSink(std::vector<FrameSink*> sinks) {
    for (FrameSink* sink : sinks) branches_.push_back({sink, nullptr, 0});
}

FanOutSink::~FanOutSink() { finishBranches(); }

bool FanOutSink::begin(PictureSize size, int fps, bool bottomUp) {
    for (Branch& branch : branches_) {
        branch.feeder = std::make_unique<SinkFeeder>(*branch.sink);
        if (!branch.feeder->begin(size, fps, bottomUp)) {
            // If the second of three sinks refuses, the first two feeders are finished and the
            // third branch, still without one, is skipped.
            finishBranches();
            return false;
        }
    }
    return true;
}

bool FanOutSink::wantsCameraJpeg() const {
    for (const Branch& branch : branches_)
        if (branch.sink->wantsCameraJpeg()) return true;
    return false;
}

std::string FanOutSink::statusNote() const {
    for (const Branch& branch : branches_)
        if (std::string note = branch.sink->statusNote(); !note.empty()) return note;
    return {};
}

bool FanOutSink::write(const SinkFrame& frame) {
    bool allWell = true;
    // No early return: the branches after a failed one still get this frame.
    for (Branch& branch : branches_)
        if (branch.feeder && !branch.feeder->offer(frame)) allWell = false;
    return allWell;
}

void FanOutSink::end() { finishBranches(); }

// A feeder's finish ends its sink (only one that began); a branch whose feeder never began
// is simply let go.
void FanOutSink::finishBranches() {
    for (Branch& branch : branches_) {
        // Makes a repeated call harmless, such as the destructor's after end().
        if (!branch.feeder) continue;
        branch.feeder->finish();
        // Must precede the reset, which destroys the feeder's count; recordings that drop 3 and
        // then 2 frames add up to 5.
        branch.dropped += branch.feeder->framesDropped();
        branch.feeder.reset();
    }
}

int64_t FanOutSink::framesDropped(const FrameSink& sink) const {
    for (const Branch& branch : branches_)
        if (branch.sink == &sink) return branch.dropped;
    return 0;
}

}  // namespace vistrel
