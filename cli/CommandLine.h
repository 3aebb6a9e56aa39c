#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCoreApplication;

namespace vistrel::cli {

// One command-line verb: "--record", "--repair", ... Each verb parses its own arguments (the
// words after the verb), writes results to stdout and one-line errors to stderr, and returns an
// ExitCode. Verbs run under a QCoreApplication: no display is needed.
struct Verb {
    const char* name;      // "--repair"
    const char* synopsis;  // "FILE", shown after the name by --help
    const char* summary;   // one line for --help
    int (*run)(const std::vector<std::string>& args);
    // Runs under the widget application the program hands to runCommandLine (offscreen: it lays
    // windows out to measure them, never shows one); under a QCoreApplication without one.
    bool laysOutWindows = false;
};

// Makes an application that can lay out widgets without a display, for the verbs that do.
using WidgetApplicationMaker = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;

// The verbs this program knows, in the order --help lists them.
const std::vector<Verb>& verbs();

// Whether the arguments open the window minimised, sharing the camera as the webcam from the
// start (AutostartEntry::kMinimizedOption alone: what the autostart entry runs).
bool opensWindowMinimized(int argc, char** argv);

// With no argument beyond the program name, or the window's own option, returns nothing: the
// caller opens the window.
// Otherwise runs the verb named by argv[1] (creating the application it needs, from
// `makeWidgetApplication` when the verb lays out windows and one is given) and returns its
// exit code; an unknown verb is reported on stderr and gives kExitBadArguments.
std::optional<int> runCommandLine(int argc, char** argv, const WidgetApplicationMaker& makeWidgetApplication = {});

}  // namespace vistrel::cli
