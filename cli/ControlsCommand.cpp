/*
 * Prints a camera's controls as tab-separated lines on stdout, and applies name=value settings to
 * a camera that is already open. listControls opens a source of its own and closes it again, while
 * applyControlSettings works on the caller's handle and leaves it open. Both reach the controls
 * through CameraControls, write their complaints to stderr and return an exit code.
 */
#include "cli/ControlsCommand.h"

#include <cstdio>

#include "app/ProfileStore.h"
#include "camera/CameraControls.h"
#include "cli/CameraList.h"
#include "cli/ConsoleLanguage.h"
#include "cli/ExitCode.h"

namespace vistrel::cli {

namespace {

void printError(const std::string& text) { std::fprintf(stderr, "vistrel: %s\n", text.c_str()); }

// The ten characters and their terminator fit in the 16 bytes: a result of 5 reads 0x00000005.
std::string resultText(CdResult result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", result);
    return text;
}

std::string controlNames(const std::vector<CdControl>& controls) {
    std::string names;
    // Read-only controls are left out, as --set cannot change them; a camera with no others gives
    // "none".
    for (const CdControl& control : controls)
        if (control.kind != CdControlKind::ReadOnly) names += (names.empty() ? "" : ", ") + control.name;
    return names.empty() ? "none" : names;
}

std::string takesText(const CdControl& control) {
    return control.kind == CdControlKind::ReadOnly ? control.name + " is read only"
                                                   : control.name + " takes " + describeChoices(control);
}

// The named control's failure as one line, and its exit code.
int reportFailure(CdHandle source, const ControlSetting& setting, const CameraControls::SetReport& report) {
    const std::string asked = setting.name + "=" + setting.value;
    switch (report.outcome) {
        case CameraControls::Outcome::Unknown: {
            std::vector<CdControl> controls;
            CameraControls::list(source, controls);
            printError("--set " + asked + ": the camera has no control \"" + setting.name +
                       "\"; its controls: " + controlNames(controls));
            return kExitBadArguments;
        }
        case CameraControls::Outcome::Refused:
            printError("--set " + asked + ": the camera refused the value; " + takesText(report.control));
            return kExitCameraError;
        // Taken and Rounded are dealt with in applyControlSettings and do not get here, so what
        // remains is a failure that the camera's result code describes.
        default:
            printError("--set " + asked + ": the camera could not be asked (camera error " + resultText(report.result) +
                       ")");
            return kExitCameraError;
    }
}

}  // namespace

std::string controlLine(const CdControl& control) {
    // An empty value is written as two quotes, so that the middle field stays visible between its
    // tabs.
    const std::string value = control.value.empty() ? "\"\"" : control.value;
    if (control.kind == CdControlKind::ReadOnly) return control.name + "\t" + value + "\t(read only)";
    return control.name + "\t" + value + "\t" + describeChoices(control);
}

int applyControlSettings(CdHandle source, const std::vector<ControlSetting>& settings) {
    for (const ControlSetting& setting : settings) {
        // The first failure ends the loop and nothing is rolled back: with a=1, b=bad, c=3 and b
        // refused, a stays set and c is not tried.
        const CameraControls::SetReport report = CameraControls::set(source, setting.name, setting.value);
        if (report.outcome == CameraControls::Outcome::Rounded)
            printError("--set " + setting.name + "=" + setting.value + ": the camera took " + report.control.value);
        else if (report.outcome != CameraControls::Outcome::Taken)
            return reportFailure(source, setting, report);
    }
    return kExitDone;
}

int listControls(const std::vector<std::string>& args) {
    std::optional<std::string> wanted;
    for (size_t i = 0; i < args.size(); ++i) {
        // A --camera that comes last has no name after it and falls through to the unknown option
        // error. When the option is repeated, the last one counts.
        if (args[i] == "--camera" && i + 1 < args.size()) {
            wanted = args[++i];
        } else if (args[i].rfind("--camera=", 0) == 0) {
            // 9 is the length of "--camera=". With nothing after the sign, wanted holds an empty
            // string, which is not the same as no option.
            wanted = args[i].substr(9);
        } else {
            printError("unknown option \"" + args[i] + "\" for --list-controls");
            return kExitBadArguments;
        }
    }
    const ProfileStore profile;
    chooseConsoleLanguage(profile);
    CameraList list;
    if (!list.load()) return kExitCameraError;
    std::string problem;
    const std::optional<DeviceRecord> camera = list.find(wanted, &problem);
    if (!camera) {
        printError(problem);
        return kExitCameraError;
    }
    CdHandle source = 0;
    if (const CdResult result = CDOpenSource(&*camera, &source); !cdSucceeded(result)) {
        printError("camera \"" + camera->name() + "\" could not be opened (camera error " + resultText(result) + ")");
        return kExitCameraError;
    }
    std::vector<CdControl> controls;
    const CdResult result = CameraControls::list(source, controls);
    // Closed before the result is looked at, so that the failure return below does not leave the
    // source open.
    CDCloseSource(source);
    if (!cdSucceeded(result)) {
        printError("the controls of camera \"" + camera->name() + "\" could not be read (camera error " +
                   resultText(result) + ")");
        return kExitCameraError;
    }
    // Having no controls is no failure: the note goes to stderr, stdout stays empty and the exit
    // code is kExitDone.
    if (controls.empty()) printError("camera \"" + camera->name() + "\" offers no controls");
    for (const CdControl& control : controls) std::printf("%s\n", controlLine(control).c_str());
    return kExitDone;
}

}  // namespace vistrel::cli
