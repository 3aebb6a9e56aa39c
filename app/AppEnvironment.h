#pragma once

#include <string>

namespace vistrel {

// Facts about the running program and its user that the core needs from the system.
namespace AppEnvironment {

// Full path of the running executable ("" when it cannot be found).
std::string executablePath();
// Folder of the running executable, without a trailing "/".
std::string executableFolder();
// File name of the executable without its extension: names the profile and the application.
std::string executableBaseName();
// English name of the user's language, such as "German" (from the system locale).
std::string userLanguageName();

}  // namespace AppEnvironment

}  // namespace vistrel
