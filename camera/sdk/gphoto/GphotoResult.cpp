/*
 * Turns libgphoto2's negative error codes into layer results through a lookup table, and sorts the
 * same codes into busy, connection-lost and unplugged for callers that retry or give a camera up.
 */
#include "camera/sdk/gphoto/GphotoResult.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

namespace vistrel {

namespace {

struct CodeMapping {
    int gp;
    CdResult layer;
};

// Codes without a row fall back to kCdCameraError in gphotoResult.
constexpr CodeMapping kMappings[] = {
    {GP_ERROR_IO_USB_FIND, kCdDeviceLost},
    {GP_ERROR_IO_USB_CLAIM, kCdDeviceInUse},
    {GP_ERROR_IO_LOCK, kCdDeviceInUse},
    {GP_ERROR_CAMERA_BUSY, kCdBusy},
    {GP_ERROR, kCdBusy},
    {GP_ERROR_NOT_SUPPORTED, kCdNotSupported},
    {GP_ERROR_MODEL_NOT_FOUND, kCdDeviceNotFound},
    {GP_ERROR_UNKNOWN_PORT, kCdDeviceNotFound},
    {GP_ERROR_BAD_PARAMETERS, kCdInvalidParameter},
    {GP_ERROR_CANCEL, kCdCancelled},
};

}  // namespace

CdResult gphotoResult(int gpResult) {
    if (gpResult >= GP_OK) return kCdOk;
    CdResult layer = kCdCameraError;
    for (const CodeMapping& m : kMappings)
        if (m.gp == gpResult) layer = m.layer;
    // Widened before negating, since negating the lowest int would overflow. GP_ERROR (-1) gives
    // 1, so the result is 0x10000 | kCdBusy.
    uint32_t number = static_cast<uint32_t>(-static_cast<int64_t>(gpResult)) & 0xFFFFu;
    return (number << 16) | layer;
}

// Must agree with the kCdBusy rows of kMappings.
bool gphotoBusy(int gpResult) { return gpResult == GP_ERROR_CAMERA_BUSY || gpResult == GP_ERROR; }

bool gphotoConnectionLost(int gpResult) {
    return gpResult == GP_ERROR_IO || gpResult == GP_ERROR_IO_READ || gpResult == GP_ERROR_IO_WRITE ||
           gpResult == GP_ERROR_TIMEOUT;
}

bool gphotoUnplugged(int gpResult) { return gpResult == GP_ERROR_IO_USB_FIND; }

}  // namespace vistrel
