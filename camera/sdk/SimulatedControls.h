#pragma once

#include <string>
#include <vector>

#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// The simulated camera's settings: what it lists as controls, what it takes, and what they do
// to its picture. Not guarded: the camera calls it under its own lock.
class SimulatedControls {
public:
    SimulatedControls();

    std::vector<CdControl> list() const;
    // Refuses a value outside a control's choices and rounds a range's value to its step.
    CdResult set(const std::string& name, const std::string& value, CdControl& reported);

    // Brightness against the camera's metered exposure (ISO 200, f/5.6, 1/125 s): one stop for
    // each doubling of ISO or shutter time and for each halving of the aperture's area.
    double exposureStops() const;
    double compensationStops() const;
    // The white balance's gains on the red and the blue channel.
    double redGain() const;
    double blueGain() const;
    bool manualFocus() const;
    // A focus drive step since the last call, in lens steps (negative: nearer); 0 when none.
    int takeFocusSteps();

private:
    CdControl* find(const std::string& name);
    static std::string readValue(const CdControl& control, const std::string& value);

    std::vector<CdControl> controls_;
    int pendingFocusSteps_ = 0;
};

}  // namespace vistrel
