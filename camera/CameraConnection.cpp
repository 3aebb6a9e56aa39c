#include "camera/CameraConnection.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/MainView.h"
#include "app/OneShotTimer.h"
#include "camera/CameraErrorReport.h"
#include "camera/FrameStore.h"
#include "camera/JpegCompressor.h"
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

constexpr uint32_t kPreviewPictureBytes = kBitmapHeaderBytes + FrameStore::kWidth * FrameStore::kHeight * 3;

// Where the pixels of a picture at the camera's own size start, 0 when they are not wholly
// there; `own` gets the size its header claims (empty for a header that is not one).
uint32_t ownSizeOffset(const uint8_t* buffer, uint32_t size, PictureSize& own) {
    bitmapClaimedSize(buffer, size, PictureSize::kLargestSide, own.width, own.height);
    return own.empty() ? 0 : bitmapPixelOffset(buffer, size, own.width, own.height, 24);
}

}  // namespace

CameraConnection::CameraConnection(MainView& view, AppSettings& settings, FrameStore& frames, Hooks hooks)
    : view_(view),
      settings_(settings),
      frames_(frames),
      hooks_(std::move(hooks)),
      display_(frames, view, viewfinderRunning_,
               ViewfinderDisplay::Hooks{[this] { armAeAfTimer(); }, [this] { cancelAeAfTimer(); }}),
      timer_(std::make_unique<OneShotTimer>([this] { onAeAfTimer(); })) {}

CameraConnection::~CameraConnection() {
    // Nothing may call back into this object once it is gone: stop the pictures, the display
    // thread and the timer, then close the camera, all without reports.
    CdHandle open = source_.load();
    if (viewfinderRunning_.load()) {
        CDTermViewfinder(open);
        viewfinderRunning_ = false;
    }
    display_.join();
    timer_.reset();
    if (open != 0) {
        CDExitReleaseControl(open);
        if (eventRegistration_ != 0) CDUnregisterEventCallbackFunction(open, eventRegistration_);
        CDCloseSource(open);
    }
}

void CameraConnection::connect() {
    if (!hooks_.chooseDevice) return;
    DeviceRecord record = hooks_.chooseDevice();
    if (record.firstWord() == 0) return;  // cancelled, no camera, or the listing failed
    connectTo(record);
}

void CameraConnection::connectTo(const DeviceRecord& record) {
    if (record.firstWord() == 0 || source_.load() != 0) return;
    CdHandle opened = 0;
    const CdResult result = CDOpenSource(&record, &opened);
    if (!cdSucceeded(result)) return failConnect(result);
    connectOpened(record, opened);
}

void CameraConnection::connectOpened(const DeviceRecord& record, CdHandle opened) {
    if (opened == 0) return;
    if (source_.load() != 0) {
        CDCloseSource(opened);  // one camera at a time: the one already open stays
        return;
    }
    source_ = opened;

    CdResult result = CDLockUI(opened);
    if (!cdSucceeded(result)) return failConnect(result);

    result = CDRegisterEventCallbackFunction(opened, &CameraConnection::onCameraEvent, context(), &eventRegistration_);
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

    // A camera without a readable zoom range still connects, without zoom choices.
    int zoomPositions = 0;
    uint32_t opticalMax = 0, highest = 0;
    if (cdSucceeded(CDGetMaximumZoomPos(opened, &opticalMax, &highest))) {
        maxZoom_ = static_cast<int32_t>(highest);
        zoomPositions = maxZoom_ < 0 ? 0 : std::min(maxZoom_, kZoomListLimit - 1) + 1;
        zoom_ = 0;
    }
    const std::vector<uint32_t> focalLengths = zoomFocalLengths(opened, zoomPositions);

    result = CDUnlockUI(opened);
    if (!cdSucceeded(result)) {
        CDExitReleaseControl(opened);
        return failConnect(result);
    }

    lastCamera_ = record;
    view_.cameraConnected(record.name(), zoomPositions);
    if (!focalLengths.empty()) view_.showZoomFocalLengths(focalLengths);
    toggleViewfinder();
}

// Every position's focal length, or none when the camera does not tell one of them.
std::vector<uint32_t> CameraConnection::zoomFocalLengths(CdHandle open, int positions) {
    std::vector<uint32_t> lengths;
    for (int position = 0; position < positions; ++position) {
        uint32_t tenths = 0;
        if (!cdSucceeded(CDGetZoomFocalLength(open, static_cast<uint32_t>(position), &tenths))) return {};
        lengths.push_back(tenths);
    }
    return lengths;
}

void CameraConnection::failConnect(CdResult code) {
    // Code 7 means the camera side gave up on purpose: the half-open camera closes silently.
    if (code != kCdCancelled) reportCameraError(view_, code);
    CdHandle open = source_.load();
    if (open != 0) {
        if (eventRegistration_ != 0) {
            CDUnregisterEventCallbackFunction(open, eventRegistration_);
            eventRegistration_ = 0;
        }
        CDUnlockUI(open);
        CDCloseSource(open);
        source_ = 0;
    }
    // Nothing was shown as connected yet; the window is told so whichever step failed.
    view_.cameraDisconnected();
}

void CameraConnection::disconnect() {
    if (hooks_.stopRecording && hooks_.stopRecording()) std::this_thread::sleep_for(recordingStopWait_);

    CdHandle open = source_.load();
    if (viewfinderRunning_.load()) {
        CdResult result = termViewfinder(open);
        if (!cdSucceeded(result)) return reportCameraError(view_, result);
        stopDisplay();
        view_.clearPreview();
    }
    if (open != 0) {
        CdResult result = CDExitReleaseControl(open);
        if (!cdSucceeded(result)) return reportCameraError(view_, result);
        if (eventRegistration_ != 0) {
            result = CDUnregisterEventCallbackFunction(open, eventRegistration_);
            if (!cdSucceeded(result)) return reportCameraError(view_, result);
            eventRegistration_ = 0;
        }
        {
            // A periodic AE/AF never acts on a camera that is being closed.
            std::lock_guard lock(cameraActionMutex_);
            result = CDCloseSource(open);
            if (cdSucceeded(result)) source_ = 0;
        }
        if (!cdSucceeded(result)) return reportCameraError(view_, result);
    }
    view_.cameraDisconnected();
}

void CameraConnection::toggleViewfinder() {
    CdHandle open = source_.load();
    CdResult result = CDLockUI(open);
    if (cdSucceeded(result)) {
        if (!viewfinderRunning_.load()) {
            // On a failed start the flag stays set and the thread asleep, so that a later
            // disconnect still ends the viewfinder and the thread.
            viewfinderRunning_ = true;
            display_.start();
            result = startPictures(open);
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

void CameraConnection::setViewfinderPictureWanted(bool wanted) {
    frames_.viewfinderPictureWanted = wanted;
    if (!wanted) {
        std::lock_guard lock(frames_.mutex);
        std::vector<uint8_t>().swap(frames_.viewfinderPicture);
        frames_.viewfinderPictureSize = {};
    }
    CdHandle open = source_.load();
    if (open == 0 || !viewfinderRunning_.load() || ownSizeWanted() == startedOwnSize_) return;
    // Started again in the other format; the display thread and the preview go on as they are.
    CdResult result = kCdOk;
    {
        std::lock_guard lock(cameraActionMutex_);
        result = CDLockUI(open);
        if (cdSucceeded(result)) result = CDTermViewfinder(open);
        if (cdSucceeded(result)) result = startPictures(open);
        if (cdSucceeded(result)) result = CDUnlockUI(open);
        if (!cdSucceeded(result)) CDUnlockUI(open);
    }
    if (!cdSucceeded(result)) reportCameraError(view_, result);
}

void CameraConnection::stopDisplay() { display_.join(); }

bool CameraConnection::pictureShown() const {
    std::lock_guard lock(frames_.mutex);
    return frames_.frameCounter != 0;
}

// Pictures at the camera's own size when a recording may want more than 320 x 240; a camera
// that cannot send them sends 320 x 240 pictures.
CdResult CameraConnection::startPictures(CdHandle open) {
    // JPEGs where wanted; a camera that cannot send them sends its pictures without.
    const auto start = [this, open](uint32_t format) {
        if (cameraJpegsWanted_) {
            const CdResult result = CDStartViewfinder(open, format | kCdViewfinderWithJpeg,
                                                      &CameraConnection::onViewfinderFrame, context());
            if (result != kCdNotSupported) return result;
        }
        return CDStartViewfinder(open, format, &CameraConnection::onViewfinderFrame, context());
    };
    startedOwnSize_ = ownSizeWanted();
    if (startedOwnSize_) {
        const CdResult result = start(kCdViewfinderFormatBmpOwnSize);
        if (result != kCdNotSupported) return result;
    }
    return start(kCdViewfinderFormatBmp);
}

bool CameraConnection::ownSizeWanted() const {
    return loadShared(settings_.picture_size) == kPictureSizeCamera || !settings_.fixedPictureSize.empty() ||
           frames_.viewfinderPictureWanted.load();
}

CdResult CameraConnection::termViewfinder(CdHandle open) {
    // Under the action lock, so that a periodic AE/AF either ran before or finds the viewfinder stopped.
    std::lock_guard lock(cameraActionMutex_);
    CdResult result = CDTermViewfinder(open);
    if (cdSucceeded(result)) viewfinderRunning_ = false;
    return result;
}

CdResult CameraConnection::onViewfinderFrame(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context) {
    auto* self = reinterpret_cast<CameraConnection*>(context);
    if (!self) return 0;
    bool askOwnSize = false;
    if (format == kCdViewfinderFormatJpeg) {
        // Kept for the picture that follows; a JPEG without a readable header is not kept.
        self->pendingJpegSize_ = jpegPictureSize(buffer, size);
        if (self->pendingJpegSize_.empty())
            self->pendingJpeg_.clear();
        else
            self->pendingJpeg_.assign(buffer, buffer + size);
        return 0;
    }
    if (format == kCdViewfinderFormatBmp) {
        const uint32_t offset = pixelOffset(buffer, size);
        if (offset == 0) return 0;  // not a picture this program can show: nothing is touched
        self->takePicture(buffer + offset, buffer + offset, PictureSize::classic());
    } else if (format == kCdViewfinderFormatBmpOwnSize) {
        PictureSize own;
        const uint32_t offset = ownSizeOffset(buffer, size, own);
        if (offset == 0) return 0;  // a header that lies about its size, or no picture at all
        self->takePicture(nullptr, buffer + offset, own);
    } else if (format == kCdViewfinderFormatBmpPair) {
        // The preview's bitmap, then the own-size headers with or without their pixels.
        if (size < kPreviewPictureBytes) return 0;
        const uint32_t previewOffset = pixelOffset(buffer, kPreviewPictureBytes);
        if (previewOffset == 0) return 0;
        const uint8_t* second = buffer + kPreviewPictureBytes;
        const uint32_t secondSize = size - kPreviewPictureBytes;
        PictureSize own;
        const uint32_t offset = ownSizeOffset(second, secondSize, own);
        if (own.empty() || (offset == 0 && secondSize != kBitmapHeaderBytes)) return 0;
        // The answer asks for the whole picture while a recording at its own size runs.
        askOwnSize = self->takePicture(buffer + previewOffset, offset == 0 ? nullptr : second + offset, own);
    } else {
        return 0;
    }
    self->display_.wake();
    return askOwnSize ? kCdViewfinderAskOwnSize : 0;
}

// The preview comes from a 320 x 240 picture as it is, else from the own-size one scaled
// down. A recording at its own size gets the own-size picture scaled or converted; a picture
// without one (a pair sent before the recording asked for it) gives it the preview scaled up.
// True while a recording at its own size runs or the viewfinder wants the whole picture.
bool CameraConnection::takePicture(const uint8_t* preview, const uint8_t* own, PictureSize size) {
    FrameStore& frames = frames_;
    const bool topRowFirst = !recordsThroughFfmpeg(settings_);
    std::lock_guard lock(frames.mutex);
    frames.cameraSize = size;
    frames.pictureTime = std::chrono::steady_clock::now();
    // The JPEG that came ahead of this picture goes with it; none came: none is kept.
    frames.cameraJpeg.swap(pendingJpeg_);
    frames.cameraJpegSize = std::exchange(pendingJpegSize_, PictureSize{});
    pendingJpeg_.clear();
    if (preview) {
        copyAndConvertPreview(preview, frames.previewBitmap.get(), frames.pixels.get(), topRowFirst);
    } else {
        previewScaler_.toBgr(own, size, bitmapRowBytes(size.width), frames.previewBitmap.get(), PictureSize::classic(),
                             FrameStore::kPreviewStride);
        convertPreviewToPixelsPortable(frames.previewBitmap.get(), frames.pixels.get(), topRowFirst);
    }
    keepViewfinderPicture(own, size);
    if (!frames.recordingSizeHeld) {
        const PictureSize wanted =
            recordingPictureSize(loadShared(settings_.picture_size), settings_.fixedPictureSize, size);
        if (wanted.isClassic() || !own) {
            frames.recordingSize = {};
            std::vector<uint32_t>().swap(frames.recordingPixels);
        } else if (wanted != frames.recordingSize) {
            frames.recordingSize = wanted;
            frames.recordingPixels.assign(static_cast<size_t>(wanted.width) * wanted.height, 0);
        }
    }
    // The pixels of pairs are asked for while a recording at the own size or the viewfinder wants them.
    const bool ask = frames.recordingSizeHeld || frames.viewfinderPictureWanted.load();
    if (frames.recordingPixels.empty()) return frames.viewfinderPictureWanted.load();
    if (own)
        recordingScaler_.toWords(own, size, bitmapRowBytes(size.width), frames.recordingPixels.data(),
                                 frames.recordingSize, topRowFirst);
    else
        recordingScaler_.toWords(frames.previewBitmap.get(), PictureSize::classic(), FrameStore::kPreviewStride,
                                 frames.recordingPixels.data(), frames.recordingSize, topRowFirst);
    return ask;
}

void CameraConnection::keepViewfinderPicture(const uint8_t* own, PictureSize size) {
    FrameStore& frames = frames_;
    if (!own || !frames.viewfinderPictureWanted.load()) return;
    const size_t bytes = static_cast<size_t>(bitmapRowBytes(size.width)) * size.height;
    frames.viewfinderPicture.assign(own, own + bytes);
    frames.viewfinderPictureSize = size;
    ++frames.viewfinderPictureCount;
}

CdResult CameraConnection::onCameraEvent(uint32_t event, uint32_t, uint32_t, CdContext context) {
    auto* self = reinterpret_cast<CameraConnection*>(context);
    if (self && (event & kCdEventClassMask) == kCdEventClassDevice)
        self->view_.requestDisconnect(DisconnectReason::CameraGone);
    if (self && event == kCdEventPicturesStopped)
        self->view_.setStatusText(StatusPart::Activity, LanguageTable::lookup("the camera stopped sending pictures"));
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

void CameraConnection::runAeAf() {
    runAeAfWhen([](CameraConnection&) { return true; });
}

void CameraConnection::runAeAfWhen(const std::function<bool(CameraConnection&)>& stillWanted) {
    CaptureHoldScope hold(captureHold_);
    CdResult result = kCdOk;
    {
        // One camera action at a time; the lock is never held while a report waits for the window.
        std::lock_guard lock(cameraActionMutex_);
        if (stillWanted(*this)) result = actAutoFunctions(source_.load());
    }
    if (!cdSucceeded(result)) reportCameraError(view_, result);
}

void CameraConnection::selectZoom(int position) {
    CdHandle open = source_.load();
    if (open == 0 || position < 0 || position > maxZoom_ || position == zoom_) return;

    CaptureHoldScope hold(captureHold_);
    zoom_ = position;
    if (aeAfTimer_.load() != 0) timer_->cancel();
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
    aeAfTimer_ = 0;
}

void CameraConnection::armAeAfTimer() {
    if (loadShared(settings_.auto_aeaf) == 0 || aeAfTimer_.load() != 0) return;
    const int64_t seconds = loadShared(settings_.aeaf_interval);
    if (seconds < 0) return;  // not armed; the next picture tries again
    uint32_t id = nextTimerId_++;
    if (id == 0) id = nextTimerId_++;
    // The id is in place before the timer can fire, so its reset to 0 is never overwritten.
    aeAfTimer_ = id;
    timer_->armAfter(std::chrono::seconds(seconds));
}

void CameraConnection::cancelAeAfTimer() {
    if (aeAfTimer_.load() != 0) timer_->cancel();
    aeAfTimer_ = 0;
}

void CameraConnection::onAeAfTimer() {
    // A timer that fires while the camera is going away has nothing left to adjust: checked
    // under the action lock, which the viewfinder's stop and the camera's close take too.
    runAeAfWhen([](CameraConnection& self) { return self.connected() && self.viewfinderRunning(); });
    aeAfTimer_ = 0;
}

}  // namespace vistrel
