#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/PictureSize.h"
#include "camera/DeviceRecord.h"
#include "camera/PictureScaler.h"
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
    // What the connection asks of its owner. Both run on the GUI thread.
    struct Hooks {
        // The camera selection: the chosen record, all zero when none (cancelled, no camera,
        // or the listing failed). Without it Connect has nothing to open.
        std::function<DeviceRecord()> chooseDevice;
        // Disconnect first stops a running recording through this: true when a recording was
        // running and has been asked to stop; disconnect then waits (500 ms unless changed).
        std::function<bool()> stopRecording;
    };

    CameraConnection(MainView& view, AppSettings& settings, FrameStore& frames, Hooks hooks = {});
    ~CameraConnection();  // stops the viewfinder and closes the camera silently if still open

    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;

    // GUI thread, while neither connect nor disconnect runs.
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    void setRecordingStopWait(std::chrono::milliseconds wait) { recordingStopWait_ = wait; }
    // Before connect: keep each picture's JPEG, where the camera sends one, in the frame store
    // beside its pixels (for a stream that passes the camera's JPEGs on untouched).
    void setCameraJpegsWanted(bool wanted) { cameraJpegsWanted_ = wanted; }

    void connect();
    // Connects the camera of `record` as Connect does once a camera is chosen (a network
    // camera, which no listing offers, comes in this way).
    void connectTo(const DeviceRecord& record);
    // The rest of a connect for a camera already opened (one that came back, see
    // CameraReconnect); the connection owns `opened` from here on.
    void connectOpened(const DeviceRecord& record, CdHandle opened);
    void disconnect();
    void toggleViewfinder();
    // The viewfinder wants the camera's own picture beside the preview (a large view, an aid)
    // or no longer does. A camera asked for 320 x 240 pictures is asked again, for its own
    // size while the viewfinder wants it, so that nothing costs more while nothing wants it.
    // GUI thread.
    void setViewfinderPictureWanted(bool wanted);
    // One AE/AF action; any thread. Actions on the camera (AE/AF, a zoom step, the
    // viewfinder's stop, closing the camera) never overlap.
    void runAeAf();
    // The user chose zoom position `position` (-1: nothing chosen).
    void selectZoom(int position);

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

    // State, readable from any thread unless a line says otherwise.
    CdHandle source() const { return source_.load(); }  // 0: not connected
    bool connected() const { return source_.load() != 0; }
    bool viewfinderRunning() const { return viewfinderRunning_.load(); }
    bool eventsRegistered() const { return eventRegistration_ != 0; }  // GUI thread
    int32_t maxZoom() const { return maxZoom_; }                       // GUI thread
    int32_t zoom() const { return zoom_; }                             // GUI thread
    // The camera connected last (all zero before the first), for looking for it again. GUI thread.
    const DeviceRecord& lastCamera() const { return lastCamera_; }
    // Id of the pending periodic AE/AF timer, 0 when none is pending.
    uint32_t pendingAeAfTimer() const { return aeAfTimer_.load(); }
    // Non-zero while AE/AF or a zoom step runs (one count per running action): the capture
    // engine holds its ticks meanwhile and clears the count when a recording starts and ends.
    std::atomic<int>& captureHold() { return captureHold_; }

    // A camera that has shown no picture this long after its viewfinder started has no live
    // view to give: the front end takes the connect as failed.
    static constexpr std::chrono::seconds kFirstPictureLimit{5};
    // True once a picture has been shown since the viewfinder last started. Any thread.
    bool pictureShown() const;

    // The zoom list shows at most this many positions, whatever the camera reports.
    static constexpr int32_t kZoomListLimit = 1024;

private:
    void failConnect(CdResult code);
    static std::vector<uint32_t> zoomFocalLengths(CdHandle open, int positions);
    void stopDisplay();
    CdResult startPictures(CdHandle open);
    // The format startPictures asks for first.
    bool ownSizeWanted() const;
    // The own-size picture's bytes into the frame store for the viewfinder; under its mutex.
    void keepViewfinderPicture(const uint8_t* own, PictureSize size);
    // The viewfinder callback's work on a checked picture: the pixels of its 320 x 240
    // preview and of its `size` picture, either absent but not both.
    bool takePicture(const uint8_t* preview, const uint8_t* own, PictureSize size);
    CdResult termViewfinder(CdHandle open);
    // The SDK calls of one AE/AF, the UI lock released in every outcome; under cameraActionMutex_.
    CdResult actAutoFunctions(CdHandle open);
    void runAeAfWhen(const std::function<bool(CameraConnection&)>& stillWanted);
    void cancelAeAfTimer();

    MainView& view_;
    AppSettings& settings_;
    FrameStore& frames_;
    Hooks hooks_;
    std::chrono::milliseconds recordingStopWait_{500};
    bool cameraJpegsWanted_ = false;

    std::atomic<CdHandle> source_{0};
    CdHandle eventRegistration_ = 0;  // 0: no event callback registered
    // True from the viewfinder's start until it has been stopped; a failed start leaves it
    // set, so that a later disconnect still ends the viewfinder and the display thread.
    std::atomic<bool> viewfinderRunning_{false};
    // The format the viewfinder was started in last asked for the camera's own size.
    bool startedOwnSize_ = false;
    int32_t maxZoom_ = 0;
    int32_t zoom_ = 0;
    DeviceRecord lastCamera_;
    std::atomic<int> captureHold_{0};
    std::atomic<uint32_t> aeAfTimer_{0};

    uint32_t nextTimerId_ = 1;
    std::mutex cameraActionMutex_;
    ViewfinderDisplay display_;
    // The camera's picture thread alone uses these.
    PictureScaler previewScaler_;
    PictureScaler recordingScaler_;
    // The JPEG that came ahead of the next picture, and its size; the picture takes it along.
    std::vector<uint8_t> pendingJpeg_;
    PictureSize pendingJpegSize_;
    std::unique_ptr<OneShotTimer> timer_;  // last member: its thread ends before the others go
};

}  // namespace vistrel
