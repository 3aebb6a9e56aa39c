#pragma once

#include <vector>

namespace vistrel {

// Which language key the main window shows where; MainDialog::applyMainWindowTexts puts them on.
struct MainWindowText {
    enum class Kind { MenuTitle, LanguageSubmenu, MenuCommand, Control };
    Kind kind;
    int id;  // menu position, command number or control id (ControlIds.h)
    const char* key;
};

const std::vector<MainWindowText>& mainWindowTexts();

}  // namespace vistrel
