/*
 * Runs the language check over each named file, prints a report for each one it can read and folds
 * the results into one exit code. Checks registered through addLanguageCheck() collect in one
 * list, which checkLanguage() passes along with every file, so they must be added before it runs.
 */
#include "cli/CheckLanguageCommand.h"

#include "cli/ExitCode.h"

#include <cstdio>

namespace vistrel::cli {
namespace {

std::vector<LanguageCheck::ExtraCheck>& extraChecks() {
    // Built at the first call, so registration works even from another file's static initialiser.
    static std::vector<LanguageCheck::ExtraCheck> checks;
    return checks;
}

// The note appears when the encoding text holds one of the guess marks; "(assumed" has no closing
// bracket, so it matches whatever words follow.
void print(const LanguageCheck::Report& report) {
    std::printf("%s\n", report.path.c_str());
    std::printf("  encoding: %s\n", report.encoding.c_str());
    // A legacy file without CodePage= is read by a guess.
    for (const char* guess : {"(detected)", "(assumed", "(default)"})
        if (report.encoding.find(guess) != std::string::npos)
            std::printf("  note: a line CodePage=NUMBER (1252, 1251, 1255, ...) in the file settles its encoding\n");
    std::printf("  LanguageName: %s\n", report.languageName.empty() ? "(none)" : report.languageName.c_str());
    for (const LanguageFinding& finding : report.findings)
        std::printf("  %s: %s\n", finding.kind.c_str(), finding.text.c_str());
    if (report.clean())
        std::printf("  clean\n");
    else
        std::printf("  %zu to fix\n", report.findings.size());
}

}  // namespace

void addLanguageCheck(LanguageCheck::ExtraCheck check) { extraChecks().push_back(std::move(check)); }

int checkLanguage(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "vistrel: --check-language needs at least one language file\n");
        return kExitBadArguments;
    }
    bool clean = true;
    for (const std::string& path : args) {
        const LanguageCheck::Report report = LanguageCheck::checkFile(path, extraChecks());
        if (!report.readable) {
            std::fprintf(stderr, "vistrel: cannot read language file \"%s\"\n", path.c_str());
            // One unreadable file fails the run, but the files after it are still checked.
            clean = false;
            continue;
        }
        print(report);
        clean = clean && report.clean();
    }
    return clean ? kExitDone : kExitBadArguments;
}

}  // namespace vistrel::cli
