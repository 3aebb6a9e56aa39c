#pragma once

// The camera SDK layer: the one path from the program to a camera. Every call returns a
// 32-bit result; a call succeeds when the low 16 bits are 0. Handles are opaque 32-bit
// values, 0 meaning none. The calls dispatch to the camera drivers registered with the
// layer; the simulated camera is always there and always listed last.
//
// All calls may be made from any thread. Callbacks run on threads of the driver's choosing
// and receive the context value given when they were registered.

#include <cstdint>

#include "camera/DeviceRecord.h"
#include "camera/sdk/CameraControl.h"

namespace vistrel {

using CdResult = uint32_t;
using CdHandle = uint32_t;
using CdContext = uintptr_t;  // pointer-sized: it carries an object's address back to its owner

inline constexpr bool cdSucceeded(CdResult result) { return (result & 0xFFFFu) == 0; }

// Result codes of the layer and its drivers.
inline constexpr CdResult kCdOk = 0x00000000;
inline constexpr CdResult kCdInvalidParameter = 0x00000002;
inline constexpr CdResult kCdNotSupported = 0x00000003;
inline constexpr CdResult kCdInvalidHandle = 0x00000004;
inline constexpr CdResult kCdDeviceNotFound = 0x00000005;
inline constexpr CdResult kCdBusy = 0x00000006;
inline constexpr CdResult kCdCancelled = 0x00000007;   // the camera or its user cancelled
inline constexpr CdResult kCdNotStarted = 0x00000008;  // the layer was not started
inline constexpr CdResult kCdDeviceLost = 0x00000009;
inline constexpr CdResult kCdBadState = 0x0000000A;        // e.g. zoom outside release control
inline constexpr CdResult kCdDeviceInUse = 0x0000000B;     // another program holds the camera
inline constexpr CdResult kCdCameraError = 0x0000000C;     // the camera or its driver library failed
inline constexpr CdResult kCdControlRefused = 0x0000000D;  // the camera would not take that value
inline constexpr CdResult kCdEnumEnd = 0x000000F0;         // no further item in an enumeration

// A driver may carry its own library's error number in the high 16 bits of a failure.

// Event codes: the class is the code masked with kCdEventClassMask.
inline constexpr uint32_t kCdEventClassMask = 0xF0000;
inline constexpr uint32_t kCdEventClassDevice = 0x40000;  // the camera went away
inline constexpr uint32_t kCdEventDeviceRemoved = 0x40001;
inline constexpr uint32_t kCdEventClassStatus = 0x10000;
inline constexpr uint32_t kCdEventBatteryLow = 0x10002;
// The viewfinder runs but the camera has sent no picture for a while, even after its live
// view was started again; the driver keeps trying.
inline constexpr uint32_t kCdEventPicturesStopped = 0x10003;

inline constexpr uint32_t kCdDeviceKindCamera = 1;     // CDEnumDeviceReset kind
inline constexpr uint32_t kCdViewfinderFormatBmp = 1;  // pictures as bitmap file images
// Bitmap file images at the camera's own live-view size, whatever it is; a camera that
// cannot send them refuses with kCdNotSupported. A driver that decodes its camera's pictures
// may answer this format with pairs instead (kCdViewfinderFormatBmpPair).
inline constexpr uint32_t kCdViewfinderFormatBmpOwnSize = 0x11;
// A pair: the 320 x 240 bitmap file image of the camera's picture scaled to fit, then the
// bitmap headers of the picture at its own size, followed by its pixels only while the
// viewfinder callback asks for them by answering kCdViewfinderAskOwnSize.
inline constexpr uint32_t kCdViewfinderFormatBmpPair = 0x12;
// A viewfinder callback's answer (a success, as 0 is) asking for the own-size pixels with the
// next pairs; the next answer of 0 ends that.
inline constexpr CdResult kCdViewfinderAskOwnSize = 0x00010000;
// Or-ed into a start format: before each picture the callback also gets that picture as the
// camera's own JPEG (kCdViewfinderFormatJpeg, the camera's bytes untouched), for a front end
// that passes it on. A camera without JPEGs of its own sends none; the pictures come as before.
inline constexpr uint32_t kCdViewfinderWithJpeg = 0x100;
inline constexpr uint32_t kCdViewfinderFormatJpeg = 0x13;
inline constexpr uint32_t kCdAutoExposureFocus = 7;   // CDActViewfinderAutoFunctions: AE, AF, AWB
inline constexpr uint32_t kCdPropertyPowerState = 8;  // 4 bytes
inline constexpr uint32_t kCdPropertyFirmware = 2;    // 32 bytes of text

// Version record of CDStartSDK: 40 bytes, zero but for the first three words.
struct CdVersion {
    uint16_t size = 40;
    uint16_t major = 7;
    uint16_t minor = 3;
    uint8_t reserved[34] = {};
};
static_assert(sizeof(CdVersion) == 40);

// Information about one storage volume of a camera.
struct CdVolumeInfo {
    uint32_t structSize = sizeof(CdVolumeInfo);
    uint32_t mediaType = 0;   // 0: no medium in this slot
    uint32_t attributes = 0;  // non-zero for a formatted, usable medium
    uint32_t totalKBytes = 0;
    uint32_t freeKBytes = 0;
    char label[44] = {};
};
static_assert(sizeof(CdVolumeInfo) == 64);

// Callbacks take four values and return 0; the last one is the registered context.
using CdEventCallback = CdResult (*)(uint32_t event, uint32_t a, uint32_t b, CdContext context);
using CdReleaseCallback = CdResult (*)(uint32_t a, uint32_t b, uint32_t c, CdContext context);
// `buffer` holds `size` bytes and is valid only during the call.
using CdViewfinderCallback = CdResult (*)(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context);

CdResult CDStartSDK(const CdVersion* version, uint32_t option);

CdResult CDEnumDeviceReset(uint32_t kind, CdHandle* enumeration);
CdResult CDGetDeviceCount(CdHandle enumeration, uint32_t* count);
CdResult CDEnumDeviceNext(CdHandle enumeration, DeviceRecord* record);
CdResult CDEnumDeviceRelease(CdHandle enumeration);

// The record of a network camera at `address` (a driver's own syntax, such as
// "ptpip:192.168.1.20"), for CDOpenSource; kCdDeviceNotFound when no driver takes the address.
CdResult CDDescribeNetworkDevice(const char* address, DeviceRecord* record);

CdResult CDOpenSource(const DeviceRecord* record, CdHandle* source);
CdResult CDCloseSource(CdHandle source);
CdResult CDLockUI(CdHandle source);
CdResult CDUnlockUI(CdHandle source);

CdResult CDRegisterEventCallbackFunction(CdHandle source, CdEventCallback callback, CdContext context,
                                         CdHandle* registration);
CdResult CDUnregisterEventCallbackFunction(CdHandle source, CdHandle registration);

CdResult CDEnumVolumeReset(CdHandle source, CdHandle* enumeration);
CdResult CDEnumVolumeNext(CdHandle enumeration, CdHandle* volume);
CdResult CDGetVolumeInfo(CdHandle volume, CdVolumeInfo* info);
CdResult CDEnumVolumeRelease(CdHandle enumeration);

CdResult CDEnumDevicePropertyReset(CdHandle source, uint32_t option, CdHandle* enumeration);
// `size` gives the buffer's size and receives the bytes written.
CdResult CDGetDevicePropertyData(CdHandle source, uint32_t id, uint32_t* size, void* buffer, uint32_t option);
CdResult CDEnumDevicePropertyRelease(CdHandle enumeration);

CdResult CDEnterReleaseControl(CdHandle source, CdReleaseCallback callback, CdContext context);
CdResult CDExitReleaseControl(CdHandle source);

CdResult CDGetMaximumZoomPos(CdHandle source, uint32_t* opticalMax, uint32_t* maxPosition);
CdResult CDSetZoomPos(CdHandle source, uint32_t position);
// The lens's focal length at a zoom position, in tenths of a millimetre, for a camera whose
// zoom positions are focal lengths; kCdNotSupported for one whose positions are only steps.
CdResult CDGetZoomFocalLength(CdHandle source, uint32_t position, uint32_t* tenthsOfMm);

// The camera's controls as it presents them now, read when the enumeration starts; a camera
// without any lists none. CDEnumControlNext answers kCdEnumEnd after the last.
CdResult CDEnumControlReset(CdHandle source, CdHandle* enumeration);
CdResult CDEnumControlNext(CdHandle enumeration, CdControl* control);
CdResult CDEnumControlRelease(CdHandle enumeration);
// Sets the control `name` to `value` and fills `reported` with the control as the camera shows
// it afterwards (its value may be rounded). kCdNotSupported: no control of that name;
// kCdControlRefused: the camera did not take the value, `reported` still shows its own.
CdResult CDSetControl(CdHandle source, const char* name, const char* value, CdControl* reported);

CdResult CDStartViewfinder(CdHandle source, uint32_t format, CdViewfinderCallback callback, CdContext context);
CdResult CDActViewfinderAutoFunctions(CdHandle source, uint32_t functions);
// No viewfinder callback runs once this has returned.
CdResult CDTermViewfinder(CdHandle source);

}  // namespace vistrel
