#pragma once

#include <atomic>
#include <chrono>
#include <csignal>

namespace vistrel::cli {

// Turns SIGINT and SIGTERM into a clean stop: the handler only writes one byte into a pipe
// (the self-pipe idea), and the main thread learns of it in wait(). Other threads may wake
// the waiting thread through poke(). One instance at a time; it restores the previous
// handlers when it goes.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();

    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // False when the pipe or a handler could not be set up.
    bool ready() const { return ready_; }

    // Waits until a signal arrives, poke() is called or `timeout` has passed. Returns
    // signalled(). Called by one thread only.
    bool wait(std::chrono::milliseconds timeout);
    // True once SIGINT or SIGTERM has arrived.
    bool signalled() const { return signalled_.load(); }
    // Wakes wait() from any thread (not from a signal handler: that is the handler's job).
    void poke();

private:
    static void onSignal(int number);

    int pipe_[2] = {-1, -1};
    bool ready_ = false;
    std::atomic<bool> signalled_{false};
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

}  // namespace vistrel::cli
