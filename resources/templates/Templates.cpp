/*
 * Keeps the dialogs and the menu bar as constant tables and hands them out by pointer or
 * reference, so callers read the same objects and copy nothing. dialogTemplate finds a dialog by
 * its number; mainMenu gives the tree of titles, items and submenus. A control's id tells controls
 * apart within one dialog only: 1027 is a check box in dialog 132 and a progress bar in dialog
 * 134, so a lookup needs the dialog as well. The order of the lines matters too, because a Spin
 * belongs to the edit created just before it.
 */
#include "resources/templates/DialogTemplate.h"

namespace vistrel::templates {

namespace {

using K = ControlKind;
using A = Align;

// The templates are tables: one control or menu item a line, as the resource compiler laid them out.
// clang-format off

// ControlTemplate fields: id, kind, text, x, y, width, height, align, groupStart, disabled.

const DialogTemplate kAbout{
    100, "About Vistrel", 245, 242, false,
    {
        {1, K::DefaultPushButton, "OK", 204, 7, 34, 14},
        {-1, K::Icon, "", 11, 11, 20, 20},
        {1034, K::Label, "Vistrel Version 0.000", 40, 10, 146, 8},
        {-1, K::Label, "Free software: use it, share it, and let us know how it went.", 40, 25, 188, 8},
        {-1, K::Label, "Based on:", 7, 42, 33, 8},
        {-1, K::Label, "XviD core library (https://www.xvid.com)", 41, 42, 184, 8},
        {-1, K::Label, "Qt application framework (https://www.qt.io)", 41, 52, 184, 8},
        {1018, K::MultiLineEdit, "", 7, 70, 231, 165},
    }};

// The `true` after the size is `minimizeBox`, which the other dialogs leave false. Start, Pause,
// AE/AF and the zoom label and list begin disabled, while Exit works from the start. Fields are
// filled by position, so a line that sets `disabled` has to spell out `align` and `groupStart`
// before it: A::Left, false, true. The preview (1000) spans the window except for a margin of 7 on
// each side: 7 + 213 + 7 = 227.
const DialogTemplate kMain{
    102, "Vistrel", 227, 234, true,
    {
        {1, K::DefaultPushButton, "&Start", 7, 160, 34, 14, A::Left, false, true},
        {3, K::PushButton, "&Pause", 45, 160, 34, 14, A::Left, false, true},
        {1017, K::PushButton, "&AE/AF", 84, 160, 34, 14, A::Left, false, true},
        {1032, K::Label, "&Zoom:", 122, 163, 21, 8, A::Left, false, true},
        {1033, K::DropDownList, "", 146, 161, 35, 186, A::Left, false, true},
        {2, K::PushButton, "E&xit", 186, 160, 34, 14},
        {1056, K::Label, "Video frame sizes:", 120, 186, 32, 24, A::Right},
        {1035, K::BlackRectangle, "", 154, 178, 66, 40},
        {1036, K::Label, "0", 106, 176, 46, 8, A::Right},
        {1037, K::Label, "0", 130, 212, 22, 8, A::Right},
        {1000, K::BlackRectangle, "", 7, 7, 213, 147},
        // The status bar (101) is made by the window itself and docked at the bottom.
    }};

// The list's 73 units are its height when open, so they may exceed the dialog's own 47. OK and
// Cancel at y 26 fall inside that height, but only the open list reaches them.
const DialogTemplate kDevice{
    130, "Communication setting", 157, 47, false,
    {
        {1057, K::Label, "&Camera:", 7, 9, 27, 8},
        {1019, K::DropDownList, "", 37, 7, 113, 73},
        {1, K::DefaultPushButton, "&OK", 74, 26, 34, 14},
        {2, K::PushButton, "&Cancel", 116, 26, 34, 14},
    }};

// The address of a network camera: typed, or one of the last five chosen again.
const DialogTemplate kNetworkCamera{
    140, "Network Camera", 200, 62, false,
    {
        {1080, K::Label, "&Address:", 7, 9, 36, 8},
        {1081, K::DropDownList, "", 46, 7, 147, 73},
        {1082, K::Label, "IPv4 address in numbers, then :port:port when not 15740", 7, 24, 186, 8},
        {1, K::DefaultPushButton, "&OK", 117, 41, 34, 14},
        {2, K::PushButton, "&Cancel", 159, 41, 34, 14},
    }};

// Two columns: the left one runs from x 7 to 182, the right one from 190 to 350, which leaves a
// margin of 7 in a width of 357. A new control has to fit its column, and one put at the bottom
// needs a taller dialog. Each Spin must stay on the line after its NumberEdit, or it is bound to
// another edit. Only the external codec button carries `groupStart`; the internal one further down
// belongs to the same group, so marking it as well would let both be chosen at once.
const DialogTemplate kCaptureSettings{
    132, "Capture Settings", 357, 322, false,
    {
        {1019, K::CheckBox, "&Auto AE/AF every:", 7, 9, 75, 10},
        {1020, K::NumberEdit, "", 83, 7, 40, 14, A::Right},
        {1021, K::Spin, "", 114, 7, 11, 14},
        {1062, K::Label, "seconds", 124, 9, 28, 8},
        {1049, K::PushButton, "Ca&lc", 163, 7, 19, 14},
        {1024, K::CheckBox, "&Pause before capture:", 7, 23, 89, 10},
        {1022, K::NumberEdit, "", 97, 21, 40, 14, A::Right},
        {1023, K::Spin, "", 127, 21, 11, 14},
        {1063, K::Label, "seconds", 138, 23, 24, 8},
        {1048, K::PushButton, "Ca&lc", 163, 21, 19, 14},
        {1045, K::CheckBox, "S&top capture after:", 7, 37, 75, 10},
        {1028, K::NumberEdit, "", 84, 35, 49, 14, A::Right},
        {1029, K::Spin, "", 124, 35, 11, 14},
        {1064, K::Label, "seconds", 134, 37, 28, 8},
        {1047, K::PushButton, "Ca&lc", 163, 35, 19, 14},
        {1053, K::CheckBox, "&Beep on auto start/stop capture", 7, 51, 175, 10},
        {1025, K::CheckBox, "AE/AF on start capt&ure", 7, 65, 175, 10},
        {1027, K::CheckBox, "AE/AF after &zoom", 7, 79, 175, 10},
        {1065, K::GroupBox, "Enco&ding:", 7, 91, 175, 116},
        {1042, K::RadioButton, "&External codec:", 21, 104, 65, 10, A::Left, true},
        {1044, K::PushButton, "Confi&gure", 91, 101, 50, 14},
        {-1, K::GroupBox, "", 15, 118, 159, 29},
        {1043, K::RadioButton, "&Internal codec (XviD)", 21, 118, 83, 10},
        {1066, K::Label, "&Quality:", 23, 132, 33, 8},
        {1013, K::Slider, "", 57, 132, 54, 10},
        {1014, K::Label, "", 117, 131, 53, 10},
        {1067, K::Label, "FP&S:", 23, 155, 16, 8},
        {1006, K::NumberEdit, "", 43, 152, 41, 14, A::Right},
        {1007, K::Spin, "", 75, 152, 11, 14},
        {1008, K::PushButton, "&15", 89, 152, 14, 14},
        {1026, K::PushButton, "&24", 106, 152, 14, 14},
        {1011, K::PushButton, "&30", 123, 152, 14, 14},
        {1037, K::CheckBox, "Show &video frame size statistics", 23, 170, 152, 10},
        {1054, K::CheckBox, "Frames co&mpensation (experimental)", 23, 182, 153, 10},
        {1055, K::CheckBox, "Mark artificial frames", 37, 194, 139, 10},
        {1068, K::Label, "P&rocess priority:", 7, 216, 50, 8},
        {1039, K::DropDownList, "", 58, 213, 76, 70},
        {1069, K::Label, "Output &folder:", 7, 233, 50, 8},
        {1040, K::TextEdit, "", 58, 230, 110, 14},
        {1041, K::PushButton, "...", 168, 230, 14, 14},
        {1070, K::Label, "File &format:", 7, 252, 50, 8},
        {1046, K::TextEdit, "", 58, 249, 110, 14},
        {1050, K::PushButton, "?", 168, 249, 14, 14},
        {1071, K::Label, "Picture size:", 7, 271, 50, 8},
        {1072, K::DropDownList, "", 58, 268, 76, 40},
        {1073, K::Label, "Sou&nd:", 7, 290, 50, 8},
        {1074, K::DropDownList, "", 58, 287, 124, 70},
        {1075, K::CheckBox, "Reconnect &when the camera returns", 7, 305, 175, 10},
        // The right column: sharing, the file's type, time-lapse and the motion trigger.
        {1076, K::Label, "Webcam size:", 190, 10, 50, 8},
        {1077, K::DropDownList, "", 241, 7, 76, 50},
        {1078, K::CheckBox, "At login, start minimized and share the webcam", 190, 24, 160, 10},
        {1096, K::Label, "File t&ype:", 190, 41, 50, 8},
        {1097, K::DropDownList, "", 241, 38, 109, 40},
        {1098, K::Label, "Video encoder:", 190, 60, 50, 8},
        {1099, K::DropDownList, "", 241, 57, 109, 70},
        {1110, K::CheckBox, "Time-lapse: one frame every", 190, 76, 160, 10},
        {1111, K::NumberEdit, "", 190, 89, 49, 14, A::Right},
        {1112, K::Spin, "", 230, 89, 11, 14},
        {1113, K::Label, "seconds", 243, 91, 60, 8},
        {1114, K::PushButton, "Ca&lc", 331, 89, 19, 14},
        {1115, K::CheckBox, "Record w&hen the picture moves", 190, 107, 160, 10},
        {1116, K::Label, "Sensitivity:", 190, 122, 60, 8},
        {1117, K::NumberEdit, "", 253, 120, 30, 14, A::Right},
        {1118, K::Label, "Pre-roll:", 190, 138, 30, 8},
        {1119, K::NumberEdit, "", 221, 136, 22, 14, A::Right},
        {1120, K::Label, "Post-roll:", 247, 138, 32, 8},
        {1121, K::NumberEdit, "", 280, 136, 22, 14, A::Right},
        {1122, K::Label, "seconds", 305, 138, 45, 8},
        {1, K::DefaultPushButton, "&OK", 275, 301, 34, 14},
        {2, K::PushButton, "&Cancel", 316, 301, 34, 14},
    }};

// The bar and the text below it both span the width inside the margins, 7 + 172 + 7 = 186, so the
// centred text stays under the middle of the bar. The text given here is what the label holds
// until something replaces it.
const DialogTemplate kCountdown{
    134, "Pause before capture", 186, 71, false,
    {
        {1, K::DefaultPushButton, "&Start", 58, 41, 68, 23},
        {2, K::PushButton, "&Cancel", 145, 50, 34, 14},
        {1027, K::ProgressBar, "", 7, 7, 172, 14},
        {1028, K::Label, "0 seconds remain", 7, 27, 172, 8, A::Center},
    }};

// Four rows of the same three controls: an edit, its Spin and the name of its unit. The ids keep a
// fixed distance, the Spin at the edit's id + 4 and the label at + 10: days are 1048, 1052 and
// 1058, seconds 1051, 1055 and 1061. Several of these ids stand for quite different controls in
// dialog 132, where 1048 is a button and 1053 a check box.
const DialogTemplate kInterval{
    138, "Set Interval", 229, 50, false,
    {
        {1048, K::NumberEdit, "", 7, 7, 28, 14, A::Left},
        {1052, K::Spin, "", 26, 7, 11, 14},
        {1058, K::Label, "days", 36, 10, 18, 8},
        {1049, K::NumberEdit, "", 54, 7, 28, 14, A::Left},
        {1053, K::Spin, "", 73, 7, 11, 14},
        {1059, K::Label, "hours", 84, 10, 21, 8},
        {1050, K::NumberEdit, "", 108, 7, 28, 14, A::Left},
        {1054, K::Spin, "", 127, 7, 11, 14},
        {1060, K::Label, "minutes", 137, 10, 25, 8},
        {1051, K::NumberEdit, "", 165, 7, 28, 14, A::Left},
        {1055, K::Spin, "", 184, 7, 11, 14},
        {1061, K::Label, "seconds", 194, 10, 28, 8},
        {1070, K::PushButton, "&Reset", 7, 29, 34, 14},
        {1, K::DefaultPushButton, "OK", 148, 29, 34, 14},
        {2, K::PushButton, "Cancel", 188, 29, 34, 14},
    }};

}  // namespace

// The result points into a table that lives as long as the program, so the caller neither frees it
// nor needs a copy. The tables contain vectors, which are filled while the program starts: a call
// from another file's static initializer could come before that.
const DialogTemplate* dialogTemplate(int id) {
    // A new dialog has to be added to this list as well, or its id stays unknown. The list holds
    // addresses, so the search copies no control vectors.
    for (const DialogTemplate* t : {&kAbout, &kMain, &kDevice, &kNetworkCamera, &kCaptureSettings, &kCountdown,
                                     &kInterval}) {
        // No two tables share an id, so their order in the list does not affect the result.
        if (t->id == id) return t;
    }
    // Numbers of other resources end here too: 129, the menu, is no dialog and gives nullptr.
    return nullptr;
}

// An item is one of three things: a separator (text nullptr), a submenu (command 0 and children)
// or a command (a number and no children). Each command number occurs once in the tree; Exit uses
// 2, the id of the main window's Exit button. The zebra levels are numbered in order, five percent
// a step, so 32864 is 70% and 32867 is 70 + 3 * 5 = 85%. An entry inserted among them would break
// that relation.
const std::vector<MenuItemTemplate>& mainMenu() {
    // The Language submenu holds one separator until the language menu is built from the
    // language files found at start.
    static const std::vector<MenuItemTemplate> menu{
        {"&Camera", 0,
         {
             {"&Connect", 32771, {}},
             {"&Network Camera...", 32790, {}},
             {"Share as &Webcam", 32791, {}},
             {"&Disconnect", 32772, {}},
             {nullptr, 0, {}},
             {"Camera Con&trols...", 32792, {}},
             {nullptr, 0, {}},
             {"E&xit", 2, {}},
         }},
        {"S&ettings", 0,
         {
             {"&Language", 0, {{nullptr, 0, {}}}},
             {"&Capture", 32778, {}},
         }},
        {"&View", 0,
         {
             {"&Large Viewfinder", 32850, {}},
             {"&Full Screen", 32851, {}},
             {nullptr, 0, {}},
             {"&Magnifier", 32852, {}},
             {"Magnifier &Scale", 0, {{"&1:1", 32853, {}}, {"&2:1", 32854, {}}}},
             {"Focus &Peaking", 32855, {}},
             {"Peaking &Colour", 0,
              {{"&Red", 32856, {}}, {"&Green", 32857, {}}, {"&Yellow", 32858, {}}, {"&Blue", 32859, {}}}},
             {"Peaking Se&nsitivity", 0, {{"&Low", 32860, {}}, {"&Medium", 32861, {}}, {"&High", 32862, {}}}},
             {"&Zebras", 32863, {}},
             {"Zebra Le&vel", 0,
              {{"&70%", 32864, {}}, {"75%", 32865, {}}, {"&80%", 32866, {}}, {"85%", 32867, {}},
               {"&90%", 32868, {}}, {"9&5%", 32869, {}}, {"&100%", 32870, {}}}},
             {"&Histogram", 32871, {}},
             {"&Grid", 32872, {}},
             {"Focus Sc&ore", 32873, {}},
         }},
        {"&Help", 0,
         {
             {"Cameras &support", 32781, {}},
             {nullptr, 0, {}},
             {"&About Vistrel...", 32780, {}},
         }},
    };
    // The tree is built at the first call and each later call returns the same one. It is const,
    // so a caller that wants to change the menu works on its own copy.
    return menu;
}
// clang-format on

}  // namespace vistrel::templates
