#pragma once

#include <string>
#include <vector>

#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/gphoto/GphotoCalls.h"

namespace vistrel {

// A real camera's controls in the camera layer's terms, from libgphoto2's configuration
// widgets. The settings every front end knows (ISO, aperture, shutter, ...) carry our names
// whatever a camera family calls its widget; the camera's other settings keep their own names
// and labels. Widgets the driver itself works (live view, zoom, autofocus, capture) are left out.
// Runs on the camera's own thread: each call is one or more trips through `calls`.
class GphotoControls {
public:
    // Every control; a libgphoto2 result (0 or a negative GP_ERROR code).
    static int list(GphotoCalls& calls, GphotoCamera camera, std::vector<CdControl>& controls);

    // Sets the control `name` and reads the camera's controls again (a choice may depend on
    // another), so that `reported` shows what the camera took. Returns kCdOk, kCdNotSupported
    // (no such control), kCdControlRefused (a value outside its choices or range, or one the
    // camera would not take); a failing library call's result lands in `gpResult`.
    static CdResult set(GphotoCalls& calls, GphotoCamera camera, const std::string& name, const std::string& value,
                        CdControl& reported, int& gpResult);

    // The controls a listing of widgets gives (exposed for tests of the mapping).
    static std::vector<CdControl> fromWidgets(const std::vector<ListedWidget>& widgets);
};

}  // namespace vistrel
