#pragma once

#include <vector>

// Dialog and menu templates as data: positions and sizes in dialog units, converted to
// pixels from the dialog font's metrics when a dialog is built.
namespace vistrel::templates {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton,  // the first radio button of a group carries `groupStart`
    GroupBox,
    Label,           // `align` gives left, centre or right
    BlackRectangle,  // static black frame/fill (preview area, graph)
    Icon,            // the program icon
    NumberEdit,      // digits only, auto-scroll; `align` gives left or right
    TextEdit,        // single line, auto-scroll
    MultiLineEdit,   // read-only, multi-line (licence text)
    Spin,            // up-down control bound to the edit created just before it, placed
                     // at that edit's right edge
    Slider,
    DropDownList,  // not editable, unsorted; height is the open list's height
    ProgressBar,
};

enum class Align { Left, Center, Right };

struct ControlTemplate {
    int id;  // -1: static control without an id
    ControlKind kind;
    const char* text;
    int x, y, width, height;
    Align align = Align::Left;
    bool groupStart = false;
    bool disabled = false;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units
    bool minimizeBox;
    std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
    const char* text;  // nullptr: separator
    int command;       // 0 for a submenu
    std::vector<MenuItemTemplate> submenu;
};

// Templates 100 (About), 102 (main window), 130 (camera selection), 132 (capture settings),
// 134 (countdown), 138 (set interval), 140 (network camera address); nullptr for an unknown id.
const DialogTemplate* dialogTemplate(int id);
// Menu 129: the main window's menu bar, one entry per title.
const std::vector<MenuItemTemplate>& mainMenu();

}  // namespace vistrel::templates
