#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "camera/DeviceRecord.h"
#include "camera/ViewfinderDisplay.h"
#include "camera/sdk/CameraSdk.h"

namespace vistrel {

class AppSettings;
class MainView;
class OneShotTimer;
struct FrameStore;

// The one camera the program drives: connect and disconnect, the viewfinder stream into the
// frame store, AE/AF and zoom. Owned by the main window; connect, disconnect, the viewfinder
// toggle and zoom run on the GUI thread, the callbacks on the SDK's threads.
class CameraConnection {
public:
    CameraConnection(MainView& view, AppSettings& settings, FrameStore& frames);
    ~CameraConnection();  // stops the viewfinder and closes the camera silently if still open

    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;

    void connect();
    void disconnect();
    void toggleViewfinder();
    // One AE/AF action; any thread. Actions on the camera (AE/AF, a zoom step, the
    // viewfinder's stop, closing the camera) never overlap.
    void runAeAf();
    void selectZoom();  // reads the zoom list's selection through the view

    // Disconnect first stops a running recording through this hook: it returns true when a
    // recording was running and has been asked to stop; disconnect then waits 500 ms.
    void setRecordingStopper(std::function<bool()> stopper) { recordingStopper_ = std::move(stopper); }
    void setRecordingStopWait(std::chrono::milliseconds wait) { recordingStopWait_ = wait; }

    // SDK callbacks; the context is the CameraConnection.
    static CdResult onCameraEvent(uint32_t event, uint32_t a, uint32_t b, CdContext context);
    static CdResult onReleaseEvent(uint32_t a, uint32_t b, uint32_t c, CdContext context);
    static CdResult onViewfinderFrame(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context);
    // The periodic AE/AF timer fired.
    void onAeAfTimer();
    // Arms the periodic AE/AF timer when due; the display thread calls it under the frame-store mutex.
    void armAeAfTimer();

    CdContext context() { return reinterpret_cast<CdContext>(this); }
    ViewfinderDisplay& display() { return display_; }

    std::atomic<CdHandle> source{0};  // 0: not connected
    CdHandle eventRegistration = 0;   // 0: no event callback registered
    std::atomic<uint32_t> viewfinderRunning{0};
    int32_t maxZoom = 0;
    int32_t zoom = 0;
    // Non-zero while AE/AF or a zoom step runs (one count per running action): the capture
    // engine holds its ticks meanwhile.
    std::atomic<int> captureHold{0};
    // Id of the pending periodic AE/AF timer, 0 when none is pending.
    std::atomic<uint32_t> aeAfTimer{0};

    // The zoom list shows at most this many positions, whatever the camera reports.
    static constexpr int32_t kZoomListLimit = 1024;

private:
    void failConnect(CdResult code);
    void stopDisplay();
    CdResult termViewfinder(CdHandle open);
    // The SDK calls of one AE/AF, the UI lock released in every outcome; under cameraActionMutex_.
    CdResult actAutoFunctions(CdHandle open);
    void runAeAfWhen(const std::function<bool(CameraConnection&)>& stillWanted);
    void cancelAeAfTimer();

    MainView& view_;
    AppSettings& settings_;
    FrameStore& frames_;
    std::function<bool()> recordingStopper_;
    std::chrono::milliseconds recordingStopWait_{500};
    uint32_t nextTimerId_ = 1;
    std::mutex cameraActionMutex_;
    ViewfinderDisplay display_;
    std::unique_ptr<OneShotTimer> timer_;  // last member: its thread ends before the others go
};

}  // namespace vistrel
