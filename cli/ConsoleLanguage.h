#pragma once

namespace vistrel {
class ProfileStore;
}

namespace vistrel::cli {

// Picks the language file as the window does (the profile's "Language", else the user's
// language, else English), so that the command line shows the same texts. Without any
// language file the English keys themselves are shown; the command line runs on.
void chooseConsoleLanguage(const ProfileStore& profile);

}  // namespace vistrel::cli
