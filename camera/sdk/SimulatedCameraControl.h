#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/PictureSize.h"
#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// Every call of the SDK layer, for fault injection and the call log.
enum class SdkCall {
    StartSDK,
    EnumDeviceReset,
    GetDeviceCount,
    EnumDeviceNext,
    EnumDeviceRelease,
    OpenSource,
    CloseSource,
    LockUI,
    UnlockUI,
    RegisterEventCallback,
    UnregisterEventCallback,
    EnumVolumeReset,
    EnumVolumeNext,
    GetVolumeInfo,
    EnumVolumeRelease,
    EnumDevicePropertyReset,
    GetDevicePropertyData,
    EnumDevicePropertyRelease,
    EnterReleaseControl,
    ExitReleaseControl,
    GetMaximumZoomPos,
    SetZoomPos,
    StartViewfinder,
    ActViewfinderAutoFunctions,
    TermViewfinder,
    GetZoomFocalLength,
    EnumControlReset,
    EnumControlNext,
    EnumControlRelease,
    SetControl,
    Count
};

const char* sdkCallName(SdkCall call);

// What the simulated camera's picture thread sends instead of a good picture.
enum class PictureFault {
    None,
    OffsetOutside,    // pixel offset points past the buffer
    ByteCountTooBig,  // image byte count larger than the buffer holds
    WrongSize,        // 160 x 120 picture: a header that claims more or less than the buffer holds
    WrongDepth,       // 32 bits per pixel
    Truncated,        // buffer cut short in the middle of the pixels
    TinyBuffer,       // fewer bytes than a bitmap header
};

// Test controls of the simulated camera and of the SDK layer's fault injection.
// Every setting stays until changed or until reset().
class SimulatedCameraControl {
public:
    // Back to a fresh layer: one simulated camera, 15 pictures per second, zoom 0..7, good
    // pictures, no faults, empty call log. Closes every source still open.
    static void reset();

    // Number of simulated cameras listed (default 1); 0 lists none.
    static void setCameraCount(int count);
    // Pictures per second of the picture thread; 0 sends none (tests then use deliverPicture).
    static void setPictureRate(double picturesPerSecond);
    // Highest zoom position reported by CDGetMaximumZoomPos (default 7).
    static void setZoomRange(uint32_t maxPosition);
    static void setPictureFault(PictureFault fault);
    // The camera's own live-view size, sent when the viewfinder starts in the own-size
    // format (1024 x 680, or VISTREL_SIMULATED_CAMERA_SIZE, after reset; empty: that again).
    // A viewfinder already running keeps its size.
    static void setOwnPictureSize(PictureSize size);
    // How long each AE/AF call takes inside the camera (default 0 ms).
    static void setAutoFunctionDuration(int ms);
    // AE/AF calls inside the camera now, and the most at one time since reset.
    static int autoFunctionsInProgress();
    static int mostAutoFunctionsAtOnce();

    // The next `skip` calls of `call` succeed, then `times` calls (-1: all further) return `code`.
    static void failCall(SdkCall call, CdResult code, int times = -1, int skip = 0);
    static void clearFailures();

    // Calls made since reset or clearCallLog, in order, failed ones included.
    static std::vector<SdkCall> callLog();
    static int callCount(SdkCall call);
    static void clearCallLog();

    // Raises an event of class 0x40000 on the open camera's event callback (on a thread of
    // the camera's own) and stops its pictures. False when no camera is open.
    static bool unplug();
    // Raises any event code the same way.
    static bool raiseEvent(uint32_t event);

    // A scene that stands still but for its clock and its light, which keeps changing slowly
    // (also on with VISTREL_SIMULATED_CAMERA_STILL=1 in the environment); off after reset().
    static void setStillScene(bool still);
    // In the still scene: the ball moves for `seconds` of the camera's time from its next
    // picture on, then rests where that took it.
    static void moveBall(double seconds);

    // Hands `size` bytes to the running viewfinder's callback on the caller's thread.
    // False when no viewfinder runs.
    static bool deliverPicture(const uint8_t* buffer, size_t size, uint32_t format = kCdViewfinderFormatBmp);

    // Keeps (or stops keeping) the JPEGs the camera sends from now on, up to 600; a
    // viewfinder started with kCdViewfinderWithJpeg sends one ahead of each picture.
    static void keepSentJpegs(bool keep);
    static std::vector<std::vector<uint8_t>> sentJpegs();

    // State of the open camera, for checks.
    static uint64_t picturesSent();
    static uint32_t zoomPosition();
    static int autoFunctionRuns();
    static int uiLockDepth();
    static bool viewfinderRunning();
    static int openSources();
};

}  // namespace vistrel
