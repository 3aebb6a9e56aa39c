#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/sdk/CameraDriver.h"
#include "camera/sdk/gphoto/GphotoCalls.h"
#include "camera/sdk/gphoto/GphotoResult.h"
#include "camera/sdk/gphoto/LiveViewPicture.h"

namespace vistrel {

// One real camera opened through libgphoto2. A thread of its own owns the camera from open
// to close: every call of the layer is queued to it and runs between two live-view pictures,
// so the library sees one thread per camera. Viewfinder pictures and the device-removed
// event are delivered from that thread.
//
// Once the camera has left the bus (the library says so, or an I/O error after which its
// device node is gone) the source latches "lost": it raises the device-removed event once,
// stops calling the camera, answers further camera calls with kCdDeviceLost and lets the
// winding-down calls (stop viewfinder, leave release control, unregister, close) succeed so
// that the program can disconnect.
class GphotoSource : public CameraSource {
public:
    // What is kept of a camera from one connection to the next (the driver keeps one per port):
    // the camera's own live-view size while a larger one set by a connection that lost the
    // camera has not been set back. Any thread.
    struct Kept {
        std::mutex mutex;
        std::string liveViewSize;  // "" when nothing is to be set back
    };

    GphotoSource(std::shared_ptr<GphotoCalls> calls, std::string model, std::string port,
                 std::shared_ptr<Kept> kept = std::make_shared<Kept>());
    ~GphotoSource() override;

    // A network camera that has not answered the open within this long counts as not there,
    // whatever the library's own (much longer) connect timeout is.
    static constexpr std::chrono::seconds kNetworkOpenLimit{5};

    // Starts the camera's thread and opens the camera on it. When the open runs out of time it
    // goes on on the camera's thread: such a source (openPending()) is given to abandon().
    CdResult start();
    bool openPending() const { return openPending_; }
    // Closes a source whose open ran out of time once the library has given up on it, on a
    // thread of its own, so that nobody waits for it.
    static void abandon(std::unique_ptr<GphotoSource> source);

    CdResult lockUI() override;
    CdResult unlockUI() override;
    CdResult setEventCallback(CdEventCallback callback, CdContext context) override;
    CdResult volumes(std::vector<CdVolumeInfo>& list) override;
    CdResult propertyData(uint32_t id, uint32_t& size, void* buffer) override;
    CdResult enterReleaseControl(CdReleaseCallback callback, CdContext context) override;
    CdResult exitReleaseControl() override;
    CdResult maximumZoom(uint32_t& opticalMax, uint32_t& maxPosition) override;
    CdResult setZoom(uint32_t position) override;
    CdResult zoomFocalLength(uint32_t position, uint32_t& tenthsOfMm) override;
    CdResult controls(std::vector<CdControl>& list) override;
    CdResult setControl(const std::string& name, const std::string& value, CdControl& reported) override;
    CdResult startViewfinder(uint32_t format, CdViewfinderCallback callback, CdContext context) override;
    CdResult autoFunctions(uint32_t functions) override;
    CdResult termViewfinder() override;
    CdResult close() override;

    // For tests and diagnostics: pictures handed over and pictures dropped as unusable.
    uint64_t picturesDelivered() const { return delivered_.load(); }
    uint64_t picturesDropped() const { return dropped_.load(); }
    bool lost() const { return lost_.load(); }
    // Times live view was started again because no picture came.
    uint64_t liveViewRestarts() const { return restarts_.load(); }

private:
    struct Zoom {
        bool read = false;
        bool optical = false;
        WidgetInfo widget;
        uint32_t maxPosition = 0;
    };

    // Runs `task` on the camera's thread and waits for its result.
    CdResult onCameraThread(std::function<CdResult()> task);
    // Queues `task` for the camera's thread; an invalid future when the thread has ended.
    std::future<CdResult> queueOnCameraThread(std::function<CdResult()> task);
    void run();
    bool nextTask(std::function<void()>& task, bool& capture);
    void capturePicture();
    void pauseAfterFailure(const char* reason);
    void restartWhenStalled();
    void raiseEvent(uint32_t event);

    // Camera-thread helpers.
    CdResult outcome(int gpResult);
    void markLost();
    // Calls again, for about half a second, while `busy` says the camera is busy.
    int retryingBusy(const std::function<int()>& call, bool (*busy)(int) = gphotoBusy);
    bool widgetPresent(const std::string& name, WidgetInfo& info);
    CdResult writeWidget(const std::string& name, const WidgetValue& value);
    CdResult readZoom();
    void chooseLargestLiveViewSize();
    CdResult pressAndSettle(const std::string& name, const char* release);
    void settle();

    std::shared_ptr<GphotoCalls> calls_;
    const std::shared_ptr<Kept> kept_;
    const std::string model_;
    const std::string port_;
    const bool network_;  // a PTP/IP address: a lost connection means the camera is gone
    bool openPending_ = false;

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stop_ = false;
    bool capturing_ = false;  // the viewfinder runs: the thread loops on pictures

    std::atomic<bool> lost_{false};
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> restarts_{0};
    int uiLocks_ = 0;  // under mutex_

    std::mutex eventMutex_;  // held while the event is raised, so unregistering waits for it
    CdEventCallback eventCallback_ = nullptr;
    CdContext eventContext_ = 0;
    bool removedRaised_ = false;

    // Owned by the camera's thread.
    GphotoCamera camera_ = 0;
    bool releaseControl_ = false;
    bool captureSwitched_ = false;  // `capture` was set to 1 on entering release control
    Zoom zoom_;
    CdViewfinderCallback pictureCallback_ = nullptr;
    CdContext pictureContext_ = 0;
    bool jpegsAsked_ = false;       // each picture's JPEG goes ahead of it, as the camera sent it
    bool ownSizePictures_ = false;  // the viewfinder asked for the camera's own size: pairs
    bool ownSizeAsked_ = false;     // the last pair's answer: the next one carries the whole JPEG
    void setLiveViewSizeBack();
    LiveViewPicture picture_;
    std::string lastDropReason_;
    int failuresInRow_ = 0;
    std::chrono::steady_clock::time_point lastPicture_;  // or the last start of live view
    int stalledRestarts_ = 0;                            // since the last picture
};

}  // namespace vistrel
