#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {

// How a camera presents one of its settings.
enum class CdControlKind : uint32_t {
    Choice,    // one of `choices`
    Range,     // a number from `minimum` to `maximum` in steps of `step`
    Toggle,    // "0" or "1"
    ReadOnly,  // shown, never set
};

// One setting of an open camera in the camera layer's own terms: what the front ends list and
// set, whatever the driver underneath calls it.
struct CdControl {
    std::string name;      // as the command line's --set takes it: "iso", "aperture", ...
    std::string labelKey;  // the language files' key of its label; empty: shown as `label`
    std::string label;     // the camera's own label (English for the known ones)
    CdControlKind kind = CdControlKind::ReadOnly;
    std::string value;                          // the camera's current value, as text
    std::vector<std::string> choices;           // Choice
    double minimum = 0, maximum = 0, step = 0;  // Range
    // A move rather than a setting (a manual focus step): it reads back at rest afterwards.
    bool momentary = false;
};

// Control names compare without regard to case ("ISO" is "iso").
bool sameControlName(const std::string& a, const std::string& b);

// The control named `name` in `controls` (names compare without regard to case), or null.
const CdControl* findControl(const std::vector<CdControl>& controls, const std::string& name);

// Whether `value` is one `control` takes as it stands: one of its choices, a number inside its
// range, 0 or 1 for a switch. A camera may still round or refuse it.
bool controlAccepts(const CdControl& control, const std::string& value);

// The control's choices for a message: "a, b, c", "-3 .. 3 step 0.333", "0, 1" or "".
std::string describeChoices(const CdControl& control);

// The canonical text of a number for a range's value ("0.333", "2", "-1").
std::string controlNumberText(double number);

}  // namespace vistrel
