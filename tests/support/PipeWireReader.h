#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace vistrel::test {

// A program reading a PipeWire camera node as a browser would: GStreamer's pipewiresrc with a
// caps filter (without one it may wait for a format forever), each frame's time logged and the
// raw frames kept in a file, until it has `frames` of them.
class PipeWireReader {
public:
    struct Caps {
        std::string format;  // "YUY2", "I420"
        int width = 0;
        int height = 0;
    };

    // `keepFrames` false: the frames are read and thrown away (a long run), and no times are logged.
    PipeWireReader(const std::string& node, Caps caps, int frames, bool keepFrames = true) : caps_(std::move(caps)) {
        const std::string pipeline =
            "pipewiresrc target-object=" + node + " num-buffers=" + std::to_string(frames) +
            " ! video/x-raw,format=" + caps_.format + ",width=" + std::to_string(caps_.width) +
            ",height=" + std::to_string(caps_.height) +
            (keepFrames ? " ! identity silent=false ! filesink location=" + folder_.file("frames")
                        : std::string(" ! fakesink"));
        pid_ = ::fork();
        if (pid_ == 0) {
            const int out = ::open(folder_.file("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            const std::string line =
                "exec timeout " + std::to_string(120 + frames / 10) + " gst-launch-1.0 -v " + pipeline;
            ::execlp("sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PipeWireReader() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    PipeWireReader(const PipeWireReader&) = delete;
    PipeWireReader& operator=(const PipeWireReader&) = delete;

    // Waits for the reader's end and takes in its frames; its exit status.
    int finish() {
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        frames_ = folder_.read("frames");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Frames in the file so far, while the reader runs.
    size_t framesSoFar() const {
        std::error_code ignored;
        const auto bytes = std::filesystem::file_size(folder_.file("frames"), ignored);
        return ignored ? 0 : static_cast<size_t>(bytes) / frameBytes();
    }

    std::string log() const { return folder_.read("log"); }
    // The frames, once finished.
    const std::string& frames() const { return frames_; }
    size_t frameBytes() const {
        const size_t luma = static_cast<size_t>(caps_.width) * caps_.height;
        return caps_.format == "YUY2"
                   ? 2 * luma
                   : luma + 2 * static_cast<size_t>((caps_.width + 1) / 2) * ((caps_.height + 1) / 2);
    }
    // The luma of frame `index` as one byte a pixel, top row first.
    std::string luma(size_t index) const {
        if ((index + 1) * frameBytes() > frames_.size()) return {};
        const std::string frame = frames_.substr(index * frameBytes(), frameBytes());
        const size_t pixels = static_cast<size_t>(caps_.width) * caps_.height;
        if (caps_.format != "YUY2") return frame.substr(0, pixels);
        std::string y(pixels, '\0');
        for (size_t i = 0; i < pixels; ++i) y[i] = frame[2 * i];
        return y;
    }
    // The presentation time of every frame that reached the file, in seconds.
    std::vector<double> times() const {
        std::vector<double> out;
        const std::string text = log();
        for (size_t at = text.find("chain "); at != std::string::npos; at = text.find("chain ", at + 1)) {
            const size_t pts = text.find("pts: ", at);
            int h = 0, m = 0;
            double s = 0;
            if (pts != std::string::npos && std::sscanf(text.c_str() + pts + 5, "%d:%d:%lf", &h, &m, &s) == 3)
                out.push_back(h * 3600.0 + m * 60.0 + s);
        }
        return out;
    }

private:
    TempFolder folder_;
    Caps caps_;
    pid_t pid_ = -1;
    std::string frames_;
};

}  // namespace vistrel::test
