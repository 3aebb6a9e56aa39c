/*
 * Reads and sets a camera's controls through the SDK's calls, holding no state between calls.
 * Listing walks an SDK enumeration from reset to release. Setting sends the text, then compares
 * what the camera shows afterwards with what was asked, which separates a value taken from one
 * rounded.
 */
#include "camera/CameraControls.h"

#include <cmath>
#include <cstdlib>

namespace vistrel {

namespace {

// A range's value counts as taken when it is the number asked for, written any way.
bool sameValue(const CdControl& control, const std::string& asked) {
    if (control.value == asked) return true;
    if (control.kind != CdControlKind::Range) return false;
    char* end = nullptr;
    const double number = std::strtod(asked.c_str(), &end);
    // Empty text needs its own test: strtod stops at once on the terminator and would pass it as
    // 0. Trailing text, as in "5x", is no number, while "0.50" matches a shown "0.5".
    if (asked.empty() || *end != '\0') return false;
    return std::fabs(std::strtod(control.value.c_str(), nullptr) - number) < 1e-6;
}

}  // namespace

CdResult CameraControls::list(CdHandle source, std::vector<CdControl>& controls) {
    controls.clear();
    CdHandle enumeration = 0;
    CdResult result = CDEnumControlReset(source, &enumeration);
    if (!cdSucceeded(result)) return result;
    CdControl control;
    while (cdSucceeded(result = CDEnumControlNext(enumeration, &control))) controls.push_back(control);
    CDEnumControlRelease(enumeration);
    // Running out of controls is the normal end; after another failure the controls already read
    // stay in the list.
    return (result & 0xFFFFu) == kCdEnumEnd ? kCdOk : result;
}

CameraControls::SetReport CameraControls::set(CdHandle source, const std::string& name, const std::string& value) {
    SetReport report;
    report.result = CDSetControl(source, name.c_str(), value.c_str(), &report.control);
    switch (report.result & 0xFFFFu) {
        case kCdOk:
            report.outcome =
                report.control.momentary || sameValue(report.control, value) ? Outcome::Taken : Outcome::Rounded;
            break;
        case kCdNotSupported:
            report.outcome = Outcome::Unknown;
            break;
        case kCdControlRefused:
            report.outcome = Outcome::Refused;
            break;
        default:
            report.outcome = Outcome::Failed;
    }
    return report;
}

}  // namespace vistrel
