#pragma once

#include <string>

namespace vistrel {

// The desktop's autostart entry for Vistrel ($XDG_CONFIG_HOME/autostart/vistrel.desktop, the
// config folder defaulting to ~/.config): at login it starts the window minimised, sharing the
// camera as the webcam, so that the webcam is there before a browser's camera portal starts.
// The file is the setting: it is present or not. Any thread; plain file operations.
namespace AutostartEntry {

// The window program's option that the entry's command line carries.
inline constexpr const char* kMinimizedOption = "--minimized";

std::string path();
bool present();

// The entry's text for the executable at `program` (an absolute path).
std::string content(const std::string& program);
// `program` as one argument of a desktop entry's Exec line: quoted where it holds a character
// the launcher would otherwise read, with the escapes the desktop entry rules ask for.
std::string execArgument(const std::string& program);

// Writes the entry whole (a temporary file renamed over it), making its folder where needed.
// False, with one line in `error`, when it cannot.
bool write(const std::string& program, std::string& error);
// Removes the entry; an entry that is not there is no error.
bool remove(std::string& error);

}  // namespace AutostartEntry

}  // namespace vistrel
