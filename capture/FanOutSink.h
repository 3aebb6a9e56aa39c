#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/FrameSink.h"
#include "capture/SinkFeeder.h"

namespace vistrel {

// Several takers of the same frames (a stream on standard output and the webcam): each frame
// goes to every sink, each through a SinkFeeder of its own, so that a taker that is slow loses
// its own frames and never another's. write() only copies into those queues and never waits.
// begin, write, end: as FrameSink says; framesDropped: any thread once end has returned.
class FanOutSink : public FrameSink {
public:
    explicit FanOutSink(std::vector<FrameSink*> sinks);
    ~FanOutSink() override;
    FanOutSink(const FanOutSink&) = delete;
    FanOutSink& operator=(const FanOutSink&) = delete;

    // Every sink must take the frames; when one refuses, the ones that took them are ended.
    bool begin(PictureSize size, int fps, bool bottomUp) override;
    bool wantsCameraJpeg() const override;
    // False once one of the sinks has failed (its taker went away): the recording ends.
    bool write(const SinkFrame& frame) override;
    void end() override;
    // The first of the sinks' notes that says something.
    std::string statusNote() const override;

    // Frames that `sink`'s taker was too slow for, over every recording so far.
    int64_t framesDropped(const FrameSink& sink) const;

private:
    struct Branch {
        FrameSink* sink;
        std::unique_ptr<SinkFeeder> feeder;  // during a recording
        int64_t dropped = 0;                 // the recordings before
    };
    void finishBranches();

    std::vector<Branch> branches_;
};

}  // namespace vistrel
