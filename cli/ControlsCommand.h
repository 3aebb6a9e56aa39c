#pragma once

#include <string>
#include <vector>

#include "camera/sdk/CameraSdk.h"
#include "cli/RecordOptions.h"

namespace vistrel::cli {

// vistrel --list-controls [--camera NAME]: the camera's controls, one a line: the name --set
// takes, its current value, then its choices (a range as its ends and step) or "(read only)".
int listControls(const std::vector<std::string>& args);

// Applies each --set to the open camera in turn. A value the camera rounds is noted on stderr;
// an unknown name or a refused value ends it with one line naming the choices on stderr.
// Returns kExitDone, kExitBadArguments (unknown name) or kExitCameraError (refused or failed).
int applyControlSettings(CdHandle source, const std::vector<ControlSetting>& settings);

// One line of --list-controls.
std::string controlLine(const CdControl& control);

}  // namespace vistrel::cli
