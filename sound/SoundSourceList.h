#pragma once

#include <string>
#include <vector>

namespace vistrel {

// One capture source of the desktop's sound server, as the server describes it.
struct SoundSourceInfo {
    std::string name;         // the server's stable name, kept in the profile
    std::string description;  // what the user sees
    int sampleRate = 0;
    int channels = 0;
};

// Why there is no sound; each is the English key of its text in the language files.
inline constexpr const char* kNoSoundServer = "No sound server";
inline constexpr const char* kSoundSourceNotFound = "Sound source not found";
inline constexpr const char* kSoundSourceNotOpened = "Sound source cannot be opened";

// The sound server's capture sources in the server's order, or false with the reason's key in `error`
// when no server answers. Never starts a server of its own. Any thread; blocks up to a few seconds.
bool listSoundSources(std::vector<SoundSourceInfo>& sources, std::string& error);

// The source that a profile's name stands for: "default" is the server's default source.
// False when the server has no such source.
bool findSoundSource(const std::string& name, SoundSourceInfo& found, std::string& error);

}  // namespace vistrel
