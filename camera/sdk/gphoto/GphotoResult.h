#pragma once

#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// A libgphoto2 failure as a result of the SDK layer: the layer's code in the low 16 bits,
// libgphoto2's error number (negated) in the high 16, so a report shows both.
CdResult gphotoResult(int gpResult);

// libgphoto2's answers that mean "try again shortly".
bool gphotoBusy(int gpResult);

// libgphoto2's answers for a network camera whose connection has closed or gone silent: a
// write into the closed socket fails with an I/O error, and a camera that stops answering
// times out. The first operation after the camera closed its socket fails plainly (-1), but so
// does any refusal of the camera, so that answer alone is not taken for a lost camera: asked
// again, a closed connection gives the I/O error.
bool gphotoConnectionLost(int gpResult);

// libgphoto2's answer that the camera has left the USB bus.
bool gphotoUnplugged(int gpResult);

}  // namespace vistrel
