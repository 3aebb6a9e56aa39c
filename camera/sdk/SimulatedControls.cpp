/*
 * Keeps the simulated camera's settings as one list of named controls, each holding its current
 * value as text. The constructor fills the list, set() checks and stores new values, and the
 * getters parse the text again on each call to turn it into stops, colour gains and a focus mode.
 * Manual focus moves take another path: set() adds them to a counter that takeFocusSteps()
 * empties.
 */
#include "camera/sdk/SimulatedControls.h"

#include <cmath>
#include <cstdlib>

namespace vistrel {

namespace {

struct WhiteBalance {
    const char* name;
    double red, blue;  // a camera set for warmer light than the scene's turns it blue, and back
};
constexpr WhiteBalance kWhiteBalances[] = {
    {"auto", 1.0, 1.0},   {"daylight", 1.0, 1.0}, {"cloudy", 1.1, 0.9},
    {"shade", 1.2, 0.82}, {"tungsten", 0.7, 1.4}, {"fluorescent", 0.85, 1.15},
};

// An unknown name falls back to the first row, auto, whose gains of 1.0 leave the colours
// unchanged, so that row has to stay first.
const WhiteBalance& balanceNamed(const std::string& name) {
    for (const WhiteBalance& balance : kWhiteBalances)
        if (name == balance.name) return balance;
    return kWhiteBalances[0];
}

// Lens steps for one focus move; negative counts go nearer, and "none" adds nothing.
struct FocusDrive {
    const char* name;
    int steps;
};
constexpr FocusDrive kFocusDrives[] = {
    {"none", 0}, {"near-large", -10}, {"near-small", -2}, {"far-small", 2}, {"far-large", 10},
};

CdControl choice(const char* name, const char* label, std::vector<std::string> choices, const char* value) {
    CdControl control;
    control.name = name;
    control.labelKey = label;
    control.label = label;
    control.kind = CdControlKind::Choice;
    control.choices = std::move(choices);
    control.value = value;
    return control;
}

// Text that doesn't start with a number gives 0.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// "1/125" or "2" (seconds).
double seconds(const std::string& text) {
    // With a slash the two halves are divided, so "1/125" gives 0.008; without one the text is
    // read as whole seconds.
    const size_t slash = text.find('/');
    return slash == std::string::npos ? number(text) : number(text.substr(0, slash)) / number(text.substr(slash + 1));
}

// Builds the choices from the same table that is later searched by name, so a new row is offered
// and understood together.
std::vector<std::string> names(const auto& table) {
    std::vector<std::string> list;
    for (const auto& entry : table) list.emplace_back(entry.name);
    return list;
}

}  // namespace

SimulatedControls::SimulatedControls() {
    controls_.push_back(choice("iso", "ISO speed", {"100", "200", "400", "800", "1600", "3200"}, "200"));
    controls_.push_back(choice("aperture", "Aperture", {"2.8", "4", "5.6", "8", "11", "16"}, "5.6"));
    controls_.push_back(
        choice("shutter", "Shutter speed", {"1/30", "1/60", "1/125", "1/250", "1/500", "1/1000"}, "1/125"));
    CdControl compensation;
    compensation.name = "exposure-compensation";
    compensation.labelKey = compensation.label = "Exposure compensation";
    compensation.kind = CdControlKind::Range;
    compensation.minimum = -3;
    compensation.maximum = 3;
    // Thirds of a stop from -3 to 3 give 19 positions.
    compensation.step = 1.0 / 3;
    compensation.value = "0";
    controls_.push_back(compensation);
    controls_.push_back(choice("white-balance", "White balance", names(kWhiteBalances), "auto"));
    controls_.push_back(choice("focus-mode", "Focus mode", {"auto", "manual"}, "auto"));
    controls_.push_back(choice("focus-drive", "Manual focus", names(kFocusDrives), "none"));
    // Applies to the control pushed just before, so it must directly follow the focus drive.
    controls_.back().momentary = true;
    CdControl battery;
    battery.name = "battery";
    battery.labelKey = battery.label = "Battery level";
    battery.value = "75%";
    controls_.push_back(battery);
}

std::vector<CdControl> SimulatedControls::list() const { return controls_; }

CdControl* SimulatedControls::find(const std::string& name) {
    for (CdControl& control : controls_)
        if (control.name == name) return &control;
    return nullptr;
}

// An unknown name leaves reported untouched, while a refused value still fills it with the current
// setting.
CdResult SimulatedControls::set(const std::string& name, const std::string& value, CdControl& reported) {
    const CdControl* known = findControl(controls_, name);
    if (!known) return kCdNotSupported;
    CdControl& control = *find(known->name);
    reported = control;
    if (!controlAccepts(control, value)) return kCdControlRefused;
    const std::string taken = readValue(control, value);
    if (control.name == "focus-drive") {
        // Moves add up until taken: near-large twice and then far-small leaves -18.
        for (const FocusDrive& drive : kFocusDrives)
            if (taken == drive.name) pendingFocusSteps_ += drive.steps;
    } else {
        control.value = taken;  // a drive is a move, not a setting: it shows "none" again
    }
    reported = control;
    return kCdOk;
}

std::string SimulatedControls::readValue(const CdControl& control, const std::string& value) {
    if (control.kind != CdControlKind::Range) return value;
    // Counts whole steps from the minimum: "0.4" lies 10.2 steps above -3, rounds to 10 and
    // becomes about 0.33.
    const double steps = std::round((number(value) - control.minimum) / control.step);
    return controlNumberText(control.minimum + steps * control.step);
}

// The lookups are used without a null check, so these names must match the constructor's. ISO 800
// at f/4 and 1/250 s gives 2 + 0.97 - 1, about 1.97 stops.
double SimulatedControls::exposureStops() const {
    const double iso = number(findControl(controls_, "iso")->value);
    const double fNumber = number(findControl(controls_, "aperture")->value);
    const double time = seconds(findControl(controls_, "shutter")->value);
    return std::log2(iso / 200.0) + 2.0 * std::log2(5.6 / fNumber) + std::log2(time * 125.0);
}

double SimulatedControls::compensationStops() const {
    return number(findControl(controls_, "exposure-compensation")->value);
}

double SimulatedControls::redGain() const { return balanceNamed(findControl(controls_, "white-balance")->value).red; }

double SimulatedControls::blueGain() const { return balanceNamed(findControl(controls_, "white-balance")->value).blue; }

bool SimulatedControls::manualFocus() const { return findControl(controls_, "focus-mode")->value == "manual"; }

// Reading clears the counter, so a move is handed out once.
int SimulatedControls::takeFocusSteps() {
    const int steps = pendingFocusSteps_;
    pendingFocusSteps_ = 0;
    return steps;
}

}  // namespace vistrel
