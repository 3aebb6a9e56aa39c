#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <utility>

namespace vistrel::cli {

// Turns SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped SSH session) into a clean stop, and SIGUSR1 into
// Pause/Resume: the handler only writes one byte into a pipe (the self-pipe idea), and the main thread learns of it in
// wait(). Other threads may wake the waiting thread through poke(). One instance at a time; it restores the previous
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
    // True once SIGINT, SIGTERM or SIGHUP has arrived.
    bool signalled() const { return signalled_.load(); }
    // How many SIGUSR1 arrived since the last call; each one toggles Pause. The waiting
    // thread only.
    int takePauseToggles() { return std::exchange(pauseToggles_, 0); }
    // Wakes wait() from any thread (not from a signal handler: that is the handler's job).
    void poke();

private:
    static void onSignal(int number);

    int pipe_[2] = {-1, -1};
    bool ready_ = false;
    std::atomic<bool> signalled_{false};
    int pauseToggles_ = 0;
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGUSR1};
    struct sigaction previous_[std::size(kSignals)]{};
};

}  // namespace vistrel::cli
