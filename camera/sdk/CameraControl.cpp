/*
 * Holds the text rules for camera controls: finding one by name, judging whether a value suits its
 * kind, and printing its choices. Values stay strings throughout; only a range's value is turned
 * into a number, for the comparison with its limits.
 */
#include "camera/sdk/CameraControl.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vistrel {

namespace {

// Accepts a number only when it fills the whole text: "1.5x" fails because strtod stops at the x.
// "inf" and "nan" do parse, so the finite test turns them away.
bool parseNumber(const std::string& text, double& number) {
    if (text.empty()) return false;
    char* end = nullptr;
    number = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(number);
}

}  // namespace

bool sameControlName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 may be.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The result points into `controls` and lasts only as long as that vector is left unchanged. The
// first match wins.
const CdControl* findControl(const std::vector<CdControl>& controls, const std::string& name) {
    for (const CdControl& control : controls)
        if (sameControlName(control.name, name)) return &control;
    return nullptr;
}

bool controlAccepts(const CdControl& control, const std::string& value) {
    double number = 0;
    switch (control.kind) {
        case CdControlKind::Choice:
            return std::find(control.choices.begin(), control.choices.end(), value) != control.choices.end();
        case CdControlKind::Range:
            // The small margin absorbs rounding at the limits. `step` is not checked, so 0.1
            // passes for -3 .. 3 step 0.333.
            return parseNumber(value, number) && number >= control.minimum - 1e-9 && number <= control.maximum + 1e-9;
        case CdControlKind::Toggle:
            return value == "0" || value == "1";
        case CdControlKind::ReadOnly:
            return false;
    }
    return false;
}

std::string describeChoices(const CdControl& control) {
    switch (control.kind) {
        case CdControlKind::Choice: {
            std::string text;
            for (const std::string& choice : control.choices) text += (text.empty() ? "" : ", ") + choice;
            return text;
        }
        case CdControlKind::Range:
            return controlNumberText(control.minimum) + " .. " + controlNumberText(control.maximum) + " step " +
                   controlNumberText(control.step);
        case CdControlKind::Toggle:
            return "0, 1";
        case CdControlKind::ReadOnly:
            return "";
    }
    return "";
}

std::string controlNumberText(double number) {
    if (std::fabs(number) < 5e-4) number = 0;  // no "-0"
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", number);
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    // Trimming zeros stops at the point, so 10 goes from "10.000" to "10." and then "10", keeping
    // its own zero.
    if (result.back() == '.') result.pop_back();
    return result;
}

}  // namespace vistrel
