/*
 * Turns away any argument before asking for the sound sources, then prints those it got; a failed
 * query gives its reason on stderr and no source lines, while an empty list still counts as done.
 */
#include "cli/ListAudioCommand.h"

#include <cstdio>

#include "cli/ExitCode.h"
#include "sound/SoundSourceList.h"

namespace vistrel::cli {

int listAudio(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "vistrel: unknown option \"%s\" for --list-audio\n", args.front().c_str());
        return kExitBadArguments;
    }
    std::vector<SoundSourceInfo> sources;
    std::string why;
    if (!listSoundSources(sources, why)) {
        std::fprintf(stderr, "vistrel: %s\n", why.c_str());
        return kExitFileError;
    }
    for (const SoundSourceInfo& source : sources)
        std::printf("%s\t%s\n", source.name.c_str(), source.description.c_str());
    return kExitDone;
}

}  // namespace vistrel::cli
