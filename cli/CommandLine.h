#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vistrel::cli {

// One command-line verb: "--record", "--repair", ... Each verb parses its own arguments (the
// words after the verb), writes results to stdout and one-line errors to stderr, and returns an
// ExitCode. Verbs run under a QCoreApplication: no display is needed.
struct Verb {
    const char* name;      // "--repair"
    const char* synopsis;  // "FILE", shown after the name by --help
    const char* summary;   // one line for --help
    int (*run)(const std::vector<std::string>& args);
};

// The verbs this program knows, in the order --help lists them.
const std::vector<Verb>& verbs();

// With no argument beyond the program name, returns nothing: the caller opens the window.
// Otherwise runs the verb named by argv[1] (creating the QCoreApplication it needs) and returns
// its exit code; an unknown verb is reported on stderr and gives kExitBadArguments.
std::optional<int> runCommandLine(int argc, char** argv);

}  // namespace vistrel::cli
