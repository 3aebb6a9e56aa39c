#pragma once

#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// A libgphoto2 failure as a result of the SDK layer: the layer's code in the low 16 bits,
// libgphoto2's error number (negated) in the high 16, so a report shows both.
CdResult gphotoResult(int gpResult);

// libgphoto2's answers that mean "try again shortly".
bool gphotoBusy(int gpResult);

// libgphoto2's answers for a network camera whose connection has closed or gone silent: the
// first operation after the camera closed its socket fails plainly, later ones with an I/O
// error, and a camera that stops answering times out.
bool gphotoConnectionLost(int gpResult);

// libgphoto2's answer that the camera has left the USB bus.
bool gphotoUnplugged(int gpResult);

}  // namespace vistrel
