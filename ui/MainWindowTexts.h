#pragma once

#include <vector>

namespace vistrel {

// Which language key the main window shows where; MainDialog::applyMainWindowTexts puts them on.
struct MainWindowText {
    enum class Kind { MenuTitle, LanguageSubmenu, Submenu, MenuCommand, Control };
    Kind kind;
    // Menu position, command number or control id (ControlIds.h); for a submenu, the command
    // of its first item.
    int id;
    const char* key;
};

const std::vector<MainWindowText>& mainWindowTexts();

}  // namespace vistrel
