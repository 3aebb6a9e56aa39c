#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "app/PictureSize.h"

namespace vistrel::bench {

// ffmpeg converting the raw BGR0 frames of `raw` (played `rounds` times) into `pixelFormat` through
// the muxer `format` on /dev/null: the CPU seconds its process took, or -1 when it failed.
inline double ffmpegConversionCpu(const std::string& raw, PictureSize size, int rounds, const char* pixelFormat,
                                  const char* format) {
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
