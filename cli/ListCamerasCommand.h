#pragma once

#include <string>
#include <vector>

namespace vistrel::cli {

// vistrel --list-cameras: the camera names the selection dialog would list, one a line on
// stdout, in its order. Returns an ExitCode.
int listCameras(const std::vector<std::string>& args);

}  // namespace vistrel::cli
