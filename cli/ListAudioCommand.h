#pragma once

#include <string>
#include <vector>

namespace vistrel::cli {

// vistrel --list-audio: the sound server's capture sources, one a line on stdout as the name
// that --audio takes, a tab and the description the Capture Settings dialog shows. Returns an
// ExitCode: no sound server is a file error, with one line on stderr.
int listAudio(const std::vector<std::string>& args);

}  // namespace vistrel::cli
