/*
 * Repairs each named recording in turn and folds the outcomes into one exit code, so a file that
 * fails does not keep the later ones from being tried.
 */
#include "cli/RepairCommand.h"

#include "avi/RecordingRecovery.h"
#include "cli/ExitCode.h"

#include <cstdio>

namespace vistrel::cli {

int runRepair(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "vistrel: --repair needs the file to repair (see vistrel --help)\n");
        return kExitBadArguments;
    }
    int exitCode = kExitDone;
    for (const std::string& path : args) {
        const AviRepair::Result result = RecordingRecovery::recoverFile(path);
        const std::string line = AviRepair::describe(path, result);
        const bool whole = RecordingRecovery::isWhole(result);
        std::fprintf(whole ? stdout : stderr, "%s%s\n", whole ? "" : "vistrel: ", line.c_str());
        // Never set back to kExitDone: one failure followed by four successes still ends in
        // kExitFileError.
        if (!whole) exitCode = kExitFileError;
    }
    return exitCode;
}

}  // namespace vistrel::cli
