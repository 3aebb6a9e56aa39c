#pragma once

#include <string>
#include <vector>

namespace vistrel::cli {

// vistrel --record [options]: connects a camera and records with the window's engine and
// settings until the set length, SIGINT/SIGTERM/SIGHUP (a clean stop) or the camera going away.
// Progress and the summary on stderr, the written file's path on stdout. Returns an ExitCode.
int record(const std::vector<std::string>& args);

// vistrel --stream [options]: the same recording as a picture stream on stdout (YUV4MPEG2 or
// MJPEG), and a file beside it when a file option names one, both from the same ticks. Ends
// as --record does, and cleanly (exit 0) when the reader closes the stream. Progress, the
// end and a file's path on stderr. Returns an ExitCode.
int stream(const std::vector<std::string>& args);

// vistrel --webcam [options]: the same recording as a PipeWire camera node ("vistrel") that
// browsers, OBS and GStreamer read, at 1280 x 720 unless --size says otherwise, and a file
// beside it when a file option names one. Ends as --stream does; without a PipeWire server
// the webcam alone exits with kExitFileError, a file beside it is recorded still.
int webcam(const std::vector<std::string>& args);

}  // namespace vistrel::cli
