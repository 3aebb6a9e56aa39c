#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vistrel {

// The descriptor a stream goes to (standard output), written so that a writer waiting for a
// slow reader can always be let go: every wait is a poll() beside an interrupt event. A pipe or
// FIFO is reopened non-blocking through /proc (an open file description of its own, so that
// whoever shares the descriptor keeps it as it was); a descriptor that is non-blocking already
// is used as it is; a regular file never waits; anything else gets writes no larger than the
// kernel takes at once after poll() said it may.
// write() on one thread; interrupt() from any.
class StreamOutput {
public:
    enum class Result {
        Written,
        Broken,       // the write failed: error() says why (EPIPE: the reader went away)
        Interrupted,  // interrupt() let the writer go
    };

    explicit StreamOutput(int fd);
    ~StreamOutput();

    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // Every byte, waiting while the reader is slow; `bytesOut` grows with each part written.
    Result write(const uint8_t* data, size_t bytes, std::atomic<int64_t>& bytesOut);
    // Closes the reopened descriptor, so that a reader sees the end once the owner closes
    // theirs; a later write opens it again.
    void release();
    void interrupt();
    bool interrupted() const { return interrupted_.load(); }
    int error() const { return error_; }

private:
    enum class Mode { NonBlocking, Plain, SmallWrites };

    // Before the first write after construction or release(): how to write.
    void prepare();
    // Waits until the descriptor takes more, or the writer is let go; false for the latter.
    bool waitWritable();

    const int givenFd_;
    int fd_;
    int ownFd_ = -1;  // the reopened descriptor, closed at the end
    bool prepared_ = false;
    int event_ = -1;
    Mode mode_ = Mode::SmallWrites;
    std::atomic<bool> interrupted_{false};
    int error_ = 0;
};

}  // namespace vistrel
