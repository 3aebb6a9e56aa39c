/*
 * Prints the names of the cameras found, after turning away any argument.
 */
#include "cli/ListCamerasCommand.h"

#include <cstdio>

#include "app/ProfileStore.h"
#include "cli/CameraList.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ExitCode.h"

namespace vistrel::cli {

int listCameras(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "vistrel: unknown option \"%s\" for --list-cameras\n", args.front().c_str());
        return kExitBadArguments;
    }
    const ProfileStore profile;
    chooseConsoleLanguage(profile);

    CameraList list;
    const bool loaded = list.load();
    // Whatever the list holds is printed even when loading failed; only the exit code tells the
    // two apart.
    for (const DeviceRecord& camera : list.cameras()) std::printf("%s\n", camera.name().c_str());
    return loaded ? kExitDone : kExitCameraError;
}

}  // namespace vistrel::cli
