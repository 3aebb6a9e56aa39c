#pragma once

#include <string>
#include <vector>

namespace vistrel::cli {

// vistrel --repair FILE...: makes recordings cut by a crash or a power cut whole again. One line
// per file on stdout (made whole, how many frames kept, or already whole); a file that is not
// ours or cannot be written is reported on stderr and left as it was (exit code 3).
int runRepair(const std::vector<std::string>& args);

}  // namespace vistrel::cli
