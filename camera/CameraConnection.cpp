#include "camera/CameraConnection.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "app/AppSettings.h"
#include "app/ControlIds.h"
#include "app/MainView.h"
#include "app/OneShotTimer.h"
#include "camera/CameraErrorReport.h"
#include "camera/FrameStore.h"
#include "camera/PixelConversion.h"
#include "camera/sdk/BitmapHeader.h"

namespace vistrel {

namespace {

// One more holder of the engine's hold while it lives. Holders count, so that the first of
// two overlapping camera actions to end cannot let the engine write while the other runs.
class CaptureHoldScope {
public:
    explicit CaptureHoldScope(std::atomic<int>& hold) : hold_(hold) { hold_.fetch_add(1); }
    ~CaptureHoldScope() {
        // Start and the engine's end may have cleared the count meanwhile: never below 0.
        int held = hold_.load();
        while (held > 0 && !hold_.compare_exchange_weak(held, held - 1)) {
        }
    }
    CaptureHoldScope(const CaptureHoldScope&) = delete;
    CaptureHoldScope& operator=(const CaptureHoldScope&) = delete;

private:
    std::atomic<int>& hold_;
};

// The pixel offset of a picture that is a 320 x 240, 24-bit uncompressed bitmap whose pixel
// bytes lie wholly inside the `size` bytes it came in; 0 for anything else.
uint32_t pixelOffset(const uint8_t* buffer, uint32_t size) {
    return bitmapPixelOffset(buffer, size, FrameStore::kWidth, FrameStore::kHeight, 24);
}

}  // namespace

CameraConnection::CameraConnection(MainView& view, AppSettings& settings, FrameStore& frames)
    : view_(view), settings_(settings), frames_(frames),
      display_(frames, view, viewfinderRunning,
               ViewfinderDisplay::Hooks{[this] { armAeAfTimer(); }, [this] { cancelAeAfTimer(); }}),
      timer_(std::make_unique<OneShotTimer>([this] { onAeAfTimer(); })) {}

CameraConnection::~CameraConnection() {
    // Nothing may call back into this object once it is gone: stop the pictures, the display
    // thread and the timer, then close the camera, all without reports.
    CdHandle open = source.load();
    if (viewfinderRunning.load() != 0) {
        CDTermViewfinder(open);
        viewfinderRunning = 0;
    }
    display_.join();
    timer_.reset();
    if (open != 0) {
        CDExitReleaseControl(open);
        if (eventRegistration != 0) CDUnregisterEventCallbackFunction(open, eventRegistration);
        CDCloseSource(open);
    }
}

void CameraConnection::connect() {
    DeviceRecord record = view_.chooseDevice();
    if (record.firstWord() == 0) return;  // cancelled, no camera, or the listing failed

    CdHandle opened = 0;
    CdResult result = CDOpenSource(&record, &opened);
    if (!cdSucceeded(result)) return failConnect(result);
    source = opened;

    result = CDLockUI(opened);
    if (!cdSucceeded(result)) return failConnect(result);

    result = CDRegisterEventCallbackFunction(opened, &CameraConnection::onCameraEvent, context(), &eventRegistration);
    if (!cdSucceeded(result)) return failConnect(result);

    // Volume walk: look for the first volume that reports a medium.
    CdHandle volumes = 0;
    result = CDEnumVolumeReset(opened, &volumes);
    if (!cdSucceeded(result)) return failConnect(result);
    {
        CdResult ending = kCdOk;
        while (true) {
            CdHandle volume = 0;
            ending = CDEnumVolumeNext(volumes, &volume);
            if (ending != 0) break;
            CdVolumeInfo info{};
            CdResult infoResult = CDGetVolumeInfo(volume, &info);
            if (infoResult != 0) {
                CDEnumVolumeRelease(volumes);
                return failConnect(infoResult);
            }
            if (info.mediaType != 0 || info.attributes != 0) break;
        }
        CdResult low = ending & 0xFFFFu;
        if (low != 0 && low != kCdEnumEnd) {
            CDEnumVolumeRelease(volumes);
            return failConnect(ending);
        }
        result = CDEnumVolumeRelease(volumes);
        if (!cdSucceeded(result)) return failConnect(result);
    }

    // Device properties: read as a camera expects them to be read; the values are not used.
    CdHandle properties = 0;
    result = CDEnumDevicePropertyReset(opened, 0, &properties);
    if (!cdSucceeded(result)) return failConnect(result);
    uint8_t power[4] = {};
    uint32_t size = sizeof power;
    result = CDGetDevicePropertyData(opened, kCdPropertyPowerState, &size, power, 0);
    if (cdSucceeded(result)) {
        uint8_t firmware[32] = {};
        size = sizeof firmware;
        result = CDGetDevicePropertyData(opened, kCdPropertyFirmware, &size, firmware, 0);
    }
    if (!cdSucceeded(result)) {
        CDEnumDevicePropertyRelease(properties);
        return failConnect(result);
    }
    result = CDEnumDevicePropertyRelease(properties);
    if (!cdSucceeded(result)) return failConnect(result);

    result = CDEnterReleaseControl(opened, &CameraConnection::onReleaseEvent, context());
    if (!cdSucceeded(result)) return failConnect(result);

    // A camera without a readable zoom range still connects; its zoom list stays disabled.
    view_.clearZoomList();
    uint32_t opticalMax = 0, highest = 0;
    if (cdSucceeded(CDGetMaximumZoomPos(opened, &opticalMax, &highest))) {
        maxZoom = static_cast<int32_t>(highest);
        view_.fillZoomList(maxZoom < 0 ? 0 : std::min(maxZoom, kZoomListLimit - 1) + 1);
        view_.setControlEnabled(ids::kZoomList, true);
        view_.setControlEnabled(ids::kZoomLabel, true);
        zoom = 0;
    } else {
        view_.setControlEnabled(ids::kZoomList, false);
        view_.setControlEnabled(ids::kZoomLabel, false);
    }

    result = CDUnlockUI(opened);
    if (!cdSucceeded(result)) {
        CDExitReleaseControl(opened);
        return failConnect(result);
    }

    view_.setMenuCommandEnabled(ids::kCmdDisconnect, true);
    view_.setMenuCommandEnabled(ids::kCmdConnect, false);
    view_.redrawMenuBar();
    view_.setControlEnabled(ids::kOk, true);
    view_.setControlEnabled(ids::kAeAf, true);
    view_.setStatusText(1, record.name());
    toggleViewfinder();
}

void CameraConnection::failConnect(CdResult code) {
    // Code 7 means the camera side gave up on purpose: the half-open camera closes silently.
    if (code != kCdCancelled) reportCameraError(view_, code);
    CdHandle open = source.load();
    if (open != 0) {
        if (eventRegistration != 0) {
            CDUnregisterEventCallbackFunction(open, eventRegistration);
            eventRegistration = 0;
        }
        CDUnlockUI(open);
        CDCloseSource(open);
        source = 0;
    }
    // The zoom list may have been filled before the last step failed.
    view_.setControlEnabled(ids::kZoomList, false);
    view_.setControlEnabled(ids::kZoomLabel, false);
}

void CameraConnection::disconnect() {
    if (recordingStopper_ && recordingStopper_()) std::this_thread::sleep_for(recordingStopWait_);

    CdHandle open = source.load();
    if (viewfinderRunning.load() == 1) {
        CdResult result = termViewfinder(open);
        if (!cdSucceeded(result)) return reportCameraError(view_, result);
        stopDisplay();
        view_.clearPreview();
    }
    if (open != 0) {
        CdResult result = CDExitReleaseControl(open);
        if (!cdSucceeded(result)) return reportCameraError(view_, result);
        if (eventRegistration != 0) {
            result = CDUnregisterEventCallbackFunction(open, eventRegistration);
            if (!cdSucceeded(result)) return reportCameraError(view_, result);
            eventRegistration = 0;
        }
        {
            // A periodic AE/AF never acts on a camera that is being closed.
            std::lock_guard lock(cameraActionMutex_);
            result = CDCloseSource(open);
            if (cdSucceeded(result)) source = 0;
        }
        if (!cdSucceeded(result)) return reportCameraError(view_, result);
    }
    view_.setMenuCommandEnabled(ids::kCmdDisconnect, false);
    view_.setMenuCommandEnabled(ids::kCmdConnect, true);
    view_.redrawMenuBar();
    view_.setControlEnabled(ids::kOk, false);
    view_.setControlEnabled(ids::kAeAf, false);
    view_.setControlEnabled(ids::kZoomList, false);
    view_.setControlEnabled(ids::kZoomLabel, false);
}

void CameraConnection::toggleViewfinder() {
    CdHandle open = source.load();
    CdResult result = CDLockUI(open);
    if (cdSucceeded(result)) {
        if (viewfinderRunning.load() == 0) {
            // On a failed start the flag stays 1 and the thread asleep, so that a later
            // disconnect still ends the viewfinder and the thread.
            viewfinderRunning = 1;
            display_.start();
            result = CDStartViewfinder(open, kCdViewfinderFormatBmp, &CameraConnection::onViewfinderFrame, context());
        } else {
            result = termViewfinder(open);
            if (cdSucceeded(result)) {
                stopDisplay();
                view_.clearPreview();
            }
        }
    }
    if (cdSucceeded(result)) result = CDUnlockUI(open);
    if (!cdSucceeded(result)) {
        reportCameraError(view_, result);
        CDUnlockUI(open);
    }
}

void CameraConnection::stopDisplay() { display_.join(); }

CdResult CameraConnection::termViewfinder(CdHandle open) {
    // Under the action lock, so that a periodic AE/AF either ran before or finds the viewfinder stopped.
    std::lock_guard lock(cameraActionMutex_);
    CdResult result = CDTermViewfinder(open);
    if (cdSucceeded(result)) viewfinderRunning = 0;
    return result;
}

CdResult CameraConnection::onViewfinderFrame(const uint8_t* buffer, uint32_t size, uint32_t format,
                                             CdContext context) {
    auto* self = reinterpret_cast<CameraConnection*>(context);
    if (format != kCdViewfinderFormatBmp || !self) return 0;
    uint32_t offset = pixelOffset(buffer, size);
    if (offset == 0) return 0;  // not a picture this program can show: nothing is touched

    const uint8_t* image = buffer + offset;
    FrameStore& frames = self->frames_;
    const bool bottomUp = usesExternalCodec(loadShared(self->settings_.codec_type));
    {
        std::lock_guard lock(frames.mutex);
        copyAndConvertPreview(image, frames.previewBitmap.get(), frames.pixels.get(), !bottomUp);
    }
    self->display_.wake();
    return 0;
}

CdResult CameraConnection::onCameraEvent(uint32_t event, uint32_t, uint32_t, CdContext context) {
    auto* self = reinterpret_cast<CameraConnection*>(context);
    if (self && (event & kCdEventClassMask) == kCdEventClassDevice) self->view_.postCommand(ids::kCmdDisconnect);
    return 0;
}

CdResult CameraConnection::onReleaseEvent(uint32_t, uint32_t, uint32_t, CdContext) { return 0; }

CdResult CameraConnection::actAutoFunctions(CdHandle open) {
    CdResult result = CDLockUI(open);
    if (cdSucceeded(result)) result = CDActViewfinderAutoFunctions(open, kCdAutoExposureFocus);
    if (cdSucceeded(result)) result = CDUnlockUI(open);
    if (!cdSucceeded(result)) CDUnlockUI(open);
    return result;
}

void CameraConnection::runAeAf() { runAeAfWhen([](CameraConnection&) { return true; }); }

void CameraConnection::runAeAfWhen(const std::function<bool(CameraConnection&)>& stillWanted) {
    CaptureHoldScope hold(captureHold);
    CdResult result = kCdOk;
    {
        // One camera action at a time; the lock is never held while a report waits for the window.
        std::lock_guard lock(cameraActionMutex_);
        if (stillWanted(*this)) result = actAutoFunctions(source.load());
    }
    if (!cdSucceeded(result)) reportCameraError(view_, result);
}

void CameraConnection::selectZoom() {
    int position = view_.selectedZoomPosition();
    CdHandle open = source.load();
    if (open == 0 || position < 0 || position > maxZoom || position == zoom) return;

    CaptureHoldScope hold(captureHold);
    zoom = position;
    if (aeAfTimer.load() != 0) timer_->cancel();
    CdResult result = kCdOk;
    {
        std::lock_guard lock(cameraActionMutex_);
        result = CDLockUI(open);
        if (cdSucceeded(result)) result = CDSetZoomPos(open, static_cast<uint32_t>(position));
        if (cdSucceeded(result)) result = CDUnlockUI(open);
        if (!cdSucceeded(result)) CDUnlockUI(open);
    }
    if (cdSucceeded(result)) {
        if (settings_.aeaf_after_zoom != 0) runAeAf();
    } else {
        reportCameraError(view_, result);
    }
    // The next painted picture starts a fresh full interval.
    aeAfTimer = 0;
}

void CameraConnection::armAeAfTimer() {
    if (loadShared(settings_.auto_aeaf) == 0 || aeAfTimer.load() != 0) return;
    const int64_t seconds = loadShared(settings_.aeaf_interval);
    if (seconds < 0) return;  // not armed; the next picture tries again
    uint32_t id = nextTimerId_++;
    if (id == 0) id = nextTimerId_++;
    // The id is in place before the timer can fire, so its reset to 0 is never overwritten.
    aeAfTimer = id;
    timer_->armAfter(std::chrono::seconds(seconds));
}

void CameraConnection::cancelAeAfTimer() {
    if (aeAfTimer.load() != 0) timer_->cancel();
    aeAfTimer = 0;
}

void CameraConnection::onAeAfTimer() {
    // A timer that fires while the camera is going away has nothing left to adjust: checked
    // under the action lock, which the viewfinder's stop and the camera's close take too.
    runAeAfWhen([](CameraConnection& self) { return self.source.load() != 0 && self.viewfinderRunning.load() != 0; });
    aeAfTimer = 0;
}

}  // namespace vistrel
