#pragma once

namespace vistrel::cli {

// Exit codes of every command-line verb (the README lists them).
enum ExitCode : int {
    kExitDone = 0,
    kExitBadArguments = 1,  // also: a check found something to fix (--check-language)
    kExitCameraError = 2,
    kExitFileError = 3,  // encoder or file error
};

}  // namespace vistrel::cli
