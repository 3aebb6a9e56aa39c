/*
 * Turns a signal into an ordinary call in the Qt event loop. The constructor opens a pipe, watches
 * its read end and installs the handler; readSignal empties the pipe and passes the number on.
 * Handler and object share only the pipe and two flags.
 */
#include "ui/EndSignal.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace vistrel {

namespace {

constexpr std::array<int, 3> kEndSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end for the handler, -1 while no EndSignal exists; set once a first signal came.
volatile std::sig_atomic_t gWriteEnd = -1;
volatile std::sig_atomic_t gEnding = 0;
struct sigaction gPrevious[kEndSignals.size()];

void onSignal(int number) {
    // Only async-signal-safe calls here.
    if (gEnding) {
        ::signal(number, SIG_DFL);
        ::raise(number);
        // The raised signal stays blocked while its own handler runs, so the default action
        // strikes on this return.
        return;
    }
    gEnding = 1;
    const int savedErrno = errno;
    const int fd = gWriteEnd;
    if (fd >= 0) {
        const char byte = static_cast<char>(number);
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

EndSignal::EndSignal(std::function<void(int)> onEnd, QObject* parent) : QObject(parent), onEnd_(std::move(onEnd)) {
    // Non-blocking, so a write cannot stall the handler and readSignal's loop ends once the pipe
    // is empty.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gEnding = 0;
    gWriteEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &EndSignal::readSignal);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ready_ = true;
    // The call stands before "&& ready_", so one failure does not skip the remaining signals.
    for (size_t i = 0; i < kEndSignals.size(); ++i)
        ready_ = ::sigaction(kEndSignals[i], &action, &gPrevious[i]) == 0 && ready_;
}

EndSignal::~EndSignal() {
    if (pipe_[0] < 0) return;
    // Handlers go back first, before the descriptor they write to is closed.
    for (size_t i = 0; i < kEndSignals.size(); ++i) ::sigaction(kEndSignals[i], &gPrevious[i], nullptr);
    gWriteEnd = -1;
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

void EndSignal::readSignal() {
    char bytes[16];
    int last = 0;
    for (ssize_t count; (count = ::read(pipe_[0], bytes, sizeof bytes)) > 0;) last = bytes[count - 1];
    if (last != 0 && onEnd_) onEnd_(last);
}

}  // namespace vistrel
