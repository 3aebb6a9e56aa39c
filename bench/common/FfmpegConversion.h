#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel::bench {

// ffmpeg converting the BGR0 `frames` (written to the file `raw`, played `rounds` times) into
// `pixelFormat` through the muxer `format` on /dev/null: the CPU seconds its process took, or -1
// when it failed.
inline double ffmpegConversionCpu(const std::vector<std::vector<uint8_t>>& frames, const std::string& raw,
                                  PictureSize size, int rounds, const char* pixelFormat, const char* format) {
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& frame : frames)
            out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
    rusage before{};
    ::getrusage(RUSAGE_CHILDREN, &before);
    const std::string sides = std::to_string(size.width) + "x" + std::to_string(size.height);
    const std::string loops = std::to_string(rounds - 1);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("ffmpeg", "ffmpeg", "-v", "error", "-nostdin", "-stream_loop", loops.c_str(), "-f", "rawvideo",
                 "-pix_fmt", "bgr0", "-s", sides.c_str(), "-r", "30", "-i", raw.c_str(), "-pix_fmt", pixelFormat, "-f",
                 format, "-y", "/dev/null", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    rusage after{};
    ::getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
}

}  // namespace vistrel::bench
