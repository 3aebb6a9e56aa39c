/*
 * Looks up the first argument in a table of verbs and runs the matching function under a Qt
 * application, handing back its exit code. verbs() feeds both the dispatch and the --help listing,
 * so an entry there is enough to be found and shown. With no argument nothing runs, and the empty
 * result leaves the start to the caller. The application is made before the verb and lives until
 * it returns.
 */
#include "cli/CommandLine.h"

#include "app/Version.h"
#include "cli/CheckLanguageCommand.h"
#include "cli/ControlsCommand.h"
#include "cli/ExitCode.h"
#include "cli/ListAudioCommand.h"
#include "cli/ListCamerasCommand.h"
#include "cli/RecordCommand.h"
#include "cli/RecordOptions.h"
#include "cli/RepairCommand.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace vistrel::cli {
namespace {

// The unused parameter gives it the signature Verb::run needs.
int printHelp(const std::vector<std::string>&) {
    std::printf("Usage: vistrel                 open the window\n");
    for (const Verb& verb : verbs()) {
        std::string head = std::string("       vistrel ") + verb.name;
        // A verb without a synopsis gets no trailing space.
        if (verb.synopsis[0] != '\0') head += std::string(" ") + verb.synopsis;
        std::printf("%s\n               %s\n", head.c_str(), verb.summary);
    }
    std::printf(
        "\nExit codes: 0 done, 1 bad arguments (or a check that found something to fix),\n"
        "2 camera error, 3 encoder or file error (or no PipeWire server for --webcam alone).\n");
    return kExitDone;
}

int printVersion(const std::vector<std::string>&) {
    std::printf("%s\n", kVersionText);
    return kExitDone;
}

}  // namespace

const std::vector<Verb>& verbs() {
    // Built once, at the first call. Entries hold bare character pointers, so the text the
    // synopsis functions return must live as long as the table. The last field of a Verb defaults
    // to false; the language check sets it because measuring texts against their controls needs
    // widgets.
    static const std::vector<Verb> table = {
        {"--help", "", "show this help", printHelp},
        {"--version", "", "show the program's version", printVersion},
        {"--list-cameras", "", "list the cameras, one a line, in the order the camera dialog shows them", listCameras},
        {"--list-controls", "[--camera NAME|INDEX|ptpip:ADDRESS]",
         "list the camera's controls, one a line: the name --set takes, a tab, the current value, a tab, its "
         "choices (a range as its ends and step)",
         listControls},
        {"--list-audio", "", "list the sound server's capture sources, one a line: name, a tab, description",
         listAudio},
        {"--record", RecordOptions::synopsis(),
         "record without a window; the file's path goes to stdout, progress to stderr; SIGINT, SIGTERM or "
         "SIGHUP stops with a complete file, SIGUSR1 pauses and resumes",
         record},
        {"--stream", RecordOptions::streamSynopsis(),
         "write the live picture to stdout for other programs (y4m, the default, or mjpeg) at the recording's "
         "rate and size; a file option records beside it; SIGINT, SIGTERM, SIGHUP or a closed reader end it",
         stream},
        {"--webcam", RecordOptions::webcamSynopsis(),
         "share the live picture as a PipeWire camera (node \"vistrel\", 1280 x 720 unless --size says otherwise) "
         "that browsers, OBS and GStreamer list; a file option records beside it; ends as --stream does",
         webcam},
        {"--repair", "FILE...", "make recordings cut by a crash or power cut whole again", runRepair},
        {"--check-language", "FILE [FILE...]",
         "check language files: encoding, missing and unknown keys, escapes, access keys, texts too long for "
         "their controls",
         checkLanguage, true},
    };
    return table;
}

std::optional<int> runCommandLine(int argc, char** argv, const WidgetApplicationMaker& makeWidgetApplication) {
    // argv[1] is read below, so a bare program name must leave here.
    if (argc < 2) return std::nullopt;
    for (const Verb& verb : verbs()) {
        if (std::strcmp(argv[1], verb.name) != 0) continue;
        // An empty maker is a valid argument: it tests false, and the verb then runs under a plain
        // QCoreApplication.
        const std::unique_ptr<QCoreApplication> application = verb.laysOutWindows && makeWidgetApplication
                                                                  ? makeWidgetApplication(argc, argv)
                                                                  : std::make_unique<QCoreApplication>(argc, argv);
        // Copied after the application is made, because Qt may take options it knows out of argc
        // and argv. For "vistrel --repair a b" the verb gets a and b.
        return verb.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    // Not a table entry, so --help does not list it, and it runs without an application.
    if (std::strcmp(argv[1], "-h") == 0) return printHelp({});
    std::fprintf(stderr, "vistrel: unknown option \"%s\" (see vistrel --help)\n", argv[1]);
    return kExitBadArguments;
}

}  // namespace vistrel::cli
