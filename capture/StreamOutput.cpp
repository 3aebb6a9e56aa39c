/*
 * Sends bytes to a descriptor in a loop that another thread can break off. The first write picks a
 * mode, which decides whether poll() comes before each write or only after EAGAIN. An interrupt
 * sets a flag and signals an eventfd, so both a running loop and a sleeping poll() notice it.
 * Neither is reset, so an interrupt holds for later writes too, even after a release.
 */
#include "capture/StreamOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace vistrel {

StreamOutput::StreamOutput(int fd) : givenFd_(fd), fd_(fd), event_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void StreamOutput::prepare() {
    prepared_ = true;
    fd_ = givenFd_;
    mode_ = Mode::SmallWrites;
    const int fd = givenFd_;
    struct stat info {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) {
        mode_ = Mode::NonBlocking;
    } else if (::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        mode_ = Mode::Plain;
    } else if (S_ISFIFO(info.st_mode)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // Opening a FIFO this way fails with ENXIO while nobody has it open for reading; the mode
        // then stays SmallWrites on the given descriptor.
        ownFd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (ownFd_ >= 0) {
            fd_ = ownFd_;
            mode_ = Mode::NonBlocking;
        }
    }
}

StreamOutput::~StreamOutput() {
    release();
    if (event_ >= 0) ::close(event_);
}

void StreamOutput::release() {
    if (ownFd_ >= 0) ::close(ownFd_);
    ownFd_ = -1;
    fd_ = givenFd_;
    prepared_ = false;
}

void StreamOutput::interrupt() {
    // The flag goes first, so that a poll() woken by the event finds it set when the loop tests it
    // again.
    interrupted_.store(true);
    const uint64_t one = 1;
    if (event_ >= 0) [[maybe_unused]]
        const ssize_t ignored = ::write(event_, &one, sizeof one);
}

bool StreamOutput::waitWritable() {
    pollfd waits[2] = {{fd_, POLLOUT, 0}, {event_, POLLIN, 0}};
    while (!interrupted_.load()) {
        // Without an eventfd nothing can wake the poll(), so it returns every 100 ms to look at
        // the flag.
        const int ready = ::poll(waits, event_ >= 0 ? 2 : 1, event_ >= 0 ? -1 : 100);
        if (ready > 0 && waits[0].revents != 0) return true;  // writable, or an error the write will tell
        if (ready < 0 && errno != EINTR) return true;
    }
    return false;
}

StreamOutput::Result StreamOutput::write(const uint8_t* data, size_t bytes, std::atomic<int64_t>& bytesOut) {
    if (!prepared_) prepare();
    while (bytes > 0) {
        if (interrupted_.load()) return Result::Interrupted;
        if (mode_ == Mode::SmallWrites && !waitWritable()) return Result::Interrupted;
        // A pipe that polls writable takes PIPE_BUF bytes without blocking. With 4096, a buffer of
        // 10000 bytes goes out as 4096, 4096 and 1808, each after its own wait.
        const size_t part = mode_ == Mode::SmallWrites ? std::min<size_t>(bytes, PIPE_BUF) : bytes;
        const ssize_t written = ::write(fd_, data, part);
        if (written > 0) {
            data += written;
            bytes -= static_cast<size_t>(written);
            bytesOut.fetch_add(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitWritable()) return Result::Interrupted;
            continue;
        }
        // A return of 0 sets no errno, so EIO stands for it.
        error_ = written < 0 ? errno : EIO;
        return Result::Broken;
    }
    return Result::Written;
}

}  // namespace vistrel
