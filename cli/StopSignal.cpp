#include "cli/StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <cerrno>

namespace vistrel::cli {

namespace {

// The write end for the handler; -1 while no StopSignal exists.
volatile std::sig_atomic_t gWriteEnd = -1;

constexpr char kPokeByte = 0;

}  // namespace

void StopSignal::onSignal(int number) {
    // Only async-signal-safe calls here: one write, errno kept for the interrupted code.
    const int savedErrno = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

StopSignal::StopSignal() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gWriteEnd = pipe_[1];
    struct sigaction action {};
    action.sa_handler = &StopSignal::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ready_ = true;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ready_ = ::sigaction(kSignals[i], &action, &previous_[i]) == 0 && ready_;
}

StopSignal::~StopSignal() {
    if (pipe_[0] < 0) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    gWriteEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

// A pause toggle wakes wait() like a stop; the caller tells them apart.
bool StopSignal::wait(std::chrono::milliseconds timeout) {
    if (pipe_[0] < 0) return signalled();
    pollfd readable{pipe_[0], POLLIN, 0};
    if (::poll(&readable, 1, static_cast<int>(timeout.count())) > 0) {
        char bytes[64];
        ssize_t count;
        while ((count = ::read(pipe_[0], bytes, sizeof bytes)) > 0)
            for (ssize_t i = 0; i < count; ++i) {
                if (bytes[i] == static_cast<char>(SIGUSR1))
                    ++pauseToggles_;
                else if (bytes[i] != kPokeByte)
                    signalled_.store(true);
            }
    }
    return signalled();
}

void StopSignal::poke() {
    if (pipe_[1] < 0) return;
    [[maybe_unused]] ssize_t written = ::write(pipe_[1], &kPokeByte, 1);
}

}  // namespace vistrel::cli
