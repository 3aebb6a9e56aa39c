#pragma once

#include <string>
#include <vector>

#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// The camera's controls through the SDK layer, for the front ends: the window's controls
// window and the command line's --list-controls and --set. Each call is one trip to the
// camera; any thread (the layer runs one call of a camera at a time).
class CameraControls {
public:
    // Every control the open camera offers now.
    static CdResult list(CdHandle source, std::vector<CdControl>& controls);

    // What became of one set.
    enum class Outcome {
        Taken,    // the camera shows the value asked for
        Rounded,  // it took a value near it and shows that
        Refused,  // it kept its own value
        Unknown,  // no control of that name
        Failed,   // the camera could not be asked (lost, busy, ...); `result` tells
    };
    struct SetReport {
        Outcome outcome = Outcome::Failed;
        CdResult result = kCdOk;
        CdControl control;  // as the camera shows it afterwards (Taken, Rounded, Refused)
    };
    static SetReport set(CdHandle source, const std::string& name, const std::string& value);
};

}  // namespace vistrel
