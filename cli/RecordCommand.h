#pragma once

#include <string>
#include <vector>

namespace vistrel::cli {

// vistrel --record [options]: connects a camera and records with the window's engine and
// settings until the set length, SIGINT/SIGTERM (a clean stop) or the camera going away.
// Progress and the summary on stderr, the written file's path on stdout. Returns an ExitCode.
int record(const std::vector<std::string>& args);

}  // namespace vistrel::cli
