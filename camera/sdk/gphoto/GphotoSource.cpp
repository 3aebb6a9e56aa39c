#include "camera/sdk/gphoto/GphotoSource.h"

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ByteOrder.h"
#include "camera/sdk/gphoto/GphotoControls.h"
#include "camera/sdk/gphoto/GphotoResult.h"
#include "camera/sdk/gphoto/NetworkAddress.h"

namespace vistrel {

namespace {

constexpr int kBusyTries = 6;  // a busy camera is asked again for about half a second
constexpr int kBusyPauseMs = 100;
constexpr int kSettleWaitMs = 100;                          // one look for camera events while focusing
constexpr int kSettleLooks = 50;                            // ... bounded to about five seconds
constexpr int kFailurePauseMs = 50;                         // between live-view attempts that failed
constexpr auto kIdleLook = std::chrono::milliseconds(500);  // idle: is the device still there?
// Live view that has sent nothing for this long is started again once; after that the user
// is told and it is started again at the longer interval until pictures come.
constexpr auto kFirstRestartAfter = std::chrono::seconds(3);
constexpr auto kRestartInterval = std::chrono::seconds(5);

// Some bodies report a fixed 0..1000 `zoom` range that is not their lens's; values past the
// real end can hang them, so such a range counts as no zoom.
bool fixedPlaceholderRange(const WidgetInfo& w) { return w.kind == WidgetKind::Range && w.min == 0 && w.max == 1000; }

bool widgetMissing(int gpResult) { return gpResult == GP_ERROR_NOT_SUPPORTED || gpResult == GP_ERROR_BAD_PARAMETERS; }

// A network camera's plain failure at open is a refusal, not "busy": asking again only repeats
// it, and each failed set-up costs the library memory it keeps.
bool networkOpenBusy(int gpResult) { return gpResult == GP_ERROR_CAMERA_BUSY; }

uint32_t clampKBytes(uint64_t value) { return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFFu)); }

}  // namespace

GphotoSource::GphotoSource(std::shared_ptr<GphotoCalls> calls, std::string model, std::string port,
                           std::shared_ptr<Kept> kept)
    : calls_(std::move(calls)),
      kept_(std::move(kept)),
      model_(std::move(model)),
      port_(std::move(port)),
      network_(NetworkAddress::isNetworkPort(port_)) {}

GphotoSource::~GphotoSource() { close(); }

CdResult GphotoSource::start() {
    thread_ = std::thread([this] { run(); });
    std::future<CdResult> opened = queueOnCameraThread([this] {
        int result = retryingBusy([this] { return calls_->open(model_, port_, camera_); },
                                  network_ ? networkOpenBusy : gphotoBusy);
        if (result >= 0) return kCdOk;
        camera_ = 0;
        // An absent camera at open is "not found", not a camera that left during use.
        if (gphotoUnplugged(result)) return (gphotoResult(result) & 0xFFFF0000u) | kCdDeviceNotFound;
        // A network camera that turns the connection down answers plainly: a refusal, not "busy".
        if (network_ && result == GP_ERROR) return (gphotoResult(result) & 0xFFFF0000u) | kCdCameraError;
        return gphotoResult(result);
    });
    // An address where nothing answers (a camera out of reach drops the connection attempts)
    // would hold the library in its connect for minutes.
    if (network_ && opened.wait_for(kNetworkOpenLimit) == std::future_status::timeout) {
        openPending_ = true;
        return gphotoResult(GP_ERROR_TIMEOUT);
    }
    return opened.get();
}

void GphotoSource::abandon(std::unique_ptr<GphotoSource> source) {
    std::thread([source = std::move(source)]() mutable { source.reset(); }).detach();
}

// ---- the camera's thread ----

std::future<CdResult> GphotoSource::queueOnCameraThread(std::function<CdResult()> task) {
    auto job = std::make_shared<std::packaged_task<CdResult()>>(std::move(task));
    std::future<CdResult> done = job->get_future();
    {
        std::lock_guard lock(mutex_);
        if (stop_ || !thread_.joinable()) return {};
        tasks_.push_back([job] { (*job)(); });
    }
    wake_.notify_all();
    return done;
}

CdResult GphotoSource::onCameraThread(std::function<CdResult()> task) {
    std::future<CdResult> done = queueOnCameraThread(std::move(task));
    return done.valid() ? done.get() : kCdInvalidHandle;
}

bool GphotoSource::nextTask(std::function<void()>& task, bool& capture) {
    std::unique_lock lock(mutex_);
    bool woken = wake_.wait_for(lock, kIdleLook, [this] { return stop_ || !tasks_.empty() || capturing_; });
    if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
        return true;
    }
    if (stop_) return false;
    capture = woken && capturing_;
    return true;
}

void GphotoSource::run() {
    while (true) {
        std::function<void()> task;
        bool capture = false;
        if (!nextTask(task, capture)) return;
        if (task) {
            task();
        } else if (capture) {
            capturePicture();
        } else if (camera_ && !lost_ && !calls_->deviceNodePresent(port_)) {
            markLost();  // idle: an unplugged camera would otherwise go unnoticed until the next call
        }
    }
}

void GphotoSource::capturePicture() {
    if (lost_) return;
    restartWhenStalled();
    PreviewPicture preview;
    int result = calls_->capturePreview(camera_, preview);
    if (result < 0) {
        if (outcome(result) == kCdOk || lost_) return;
        pauseAfterFailure(gphotoBusy(result) ? "camera busy" : "live-view capture failed");
        return;
    }
    if (preview.mimeType != "image/jpeg") return pauseAfterFailure("live-view picture is not a JPEG");
    // At the camera's own size the pictures go as pairs: the fast scaled decode for the
    // preview always, the whole JPEG only while the viewfinder asks for it (a recording).
    const bool decoded = ownSizePictures_ ? picture_.decodePair(preview.data, preview.size, ownSizeAsked_)
                                          : picture_.decode(preview.data, preview.size);
    if (!decoded) return pauseAfterFailure("live-view JPEG could not be decoded");
    failuresInRow_ = 0;
    lastDropReason_.clear();
    lastPicture_ = std::chrono::steady_clock::now();
    stalledRestarts_ = 0;
    if (pictureCallback_) {
        if (jpegsAsked_)  // the camera's own bytes, ahead of the picture decoded from them
            pictureCallback_(preview.data, static_cast<uint32_t>(preview.size), kCdViewfinderFormatJpeg,
                             pictureContext_);
        if (ownSizePictures_)
            ownSizeAsked_ = pictureCallback_(picture_.pair(), static_cast<uint32_t>(picture_.pairSize()),
                                             kCdViewfinderFormatBmpPair, pictureContext_) == kCdViewfinderAskOwnSize;
        else
            pictureCallback_(picture_.bitmap(), static_cast<uint32_t>(picture_.bitmapSize()), kCdViewfinderFormatBmp,
                             pictureContext_);
        ++delivered_;
    }
}

// A camera that answers but sends no pictures (its live view ended on its own, a network
// camera that lost its stream) gets its live view started again: once after a short silence,
// then, with the user told, at a longer interval for as long as the silence lasts.
void GphotoSource::restartWhenStalled() {
    const auto silence = std::chrono::steady_clock::now() - lastPicture_;
    if (silence < (stalledRestarts_ == 0 ? kFirstRestartAfter : kRestartInterval)) return;
    if (stalledRestarts_ == 1) raiseEvent(kCdEventPicturesStopped);
    ++stalledRestarts_;
    ++restarts_;
    std::fprintf(stderr, "vistrel: %s: no picture for %lld s, live view started again\n", model_.c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(silence).count()));
    WidgetInfo widget;
    if (widgetPresent("viewfinder", widget)) {
        outcome(calls_->writeWidget(camera_, "viewfinder", {0, ""}));
        if (!lost_) outcome(calls_->writeWidget(camera_, "viewfinder", {1, ""}));
    }
    lastPicture_ = std::chrono::steady_clock::now();
}

void GphotoSource::raiseEvent(uint32_t event) {
    std::lock_guard lock(eventMutex_);
    if (eventCallback_) eventCallback_(event, 0, 0, eventContext_);
}

// A picture that cannot be shown is dropped; the first of a run of such drops is told on
// stderr, so a frozen preview has a visible cause.
void GphotoSource::pauseAfterFailure(const char* reason) {
    ++dropped_;
    if (lastDropReason_ != reason) {
        std::fprintf(stderr, "vistrel: %s: picture dropped (%s)\n", model_.c_str(), reason);
        lastDropReason_ = reason;
    }
    if (++failuresInRow_ > 1) calls_->sleepMilliseconds(kFailurePauseMs);
}

CdResult GphotoSource::outcome(int gpResult) {
    if (gpResult >= 0) return kCdOk;
    // A network camera has no device node to look at: its closed or silent socket is all there is.
    bool gone = network_
                    ? gphotoConnectionLost(gpResult)
                    : gphotoUnplugged(gpResult) || ((gpResult == GP_ERROR_IO || gpResult == GP_ERROR_IO_READ ||
                                                     gpResult == GP_ERROR_IO_WRITE || gpResult == GP_ERROR_TIMEOUT) &&
                                                    !calls_->deviceNodePresent(port_));
    if (!gone) return gphotoResult(gpResult);
    markLost();
    return gphotoResult(GP_ERROR_IO_USB_FIND);
}

void GphotoSource::markLost() {
    if (lost_.exchange(true)) return;
    {
        std::lock_guard lock(mutex_);
        capturing_ = false;
    }
    std::lock_guard lock(eventMutex_);
    if (eventCallback_ && !removedRaised_) {
        removedRaised_ = true;
        eventCallback_(kCdEventDeviceRemoved, 0, 0, eventContext_);
    }
}

int GphotoSource::retryingBusy(const std::function<int()>& call, bool (*busy)(int)) {
    int result = call();
    for (int attempt = 1; attempt < kBusyTries && busy(result); ++attempt) {
        calls_->sleepMilliseconds(kBusyPauseMs);
        result = call();
    }
    return result;
}

namespace {

// The display-mode names some bodies give their live-view sizes, as width and height.
struct NamedSize {
    const char* name;
    int width, height;
};
constexpr NamedSize kNamedSizes[] = {
    {"qvga", 320, 240}, {"vga", 640, 480},       {"svga", 800, 600},  {"xga", 1024, 768},
    {"hd", 1280, 720},  {"full hd", 1920, 1080}, {"fhd", 1920, 1080},
};

// How large a live-view size choice is: the area of a size it names ("1024x680", "XGA"), else
// its word (large, medium, small), else nothing; -1 for none of these. The libgphoto2 PTP
// driver offers the choice under one name, "liveviewsize", for every family that has one: size
// words on some, sizes or display-mode names on others.
int64_t liveViewSizeRank(const std::string& choice) {
    int width = 0, height = 0;
    if (std::sscanf(choice.c_str(), "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
        return 1000 + int64_t(width) * height;
    std::string lower = choice;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedSize& named : kNamedSizes)
        if (lower == named.name) return 1000 + int64_t(named.width) * named.height;
    const char* const words[] = {"small", "medium", "large"};
    for (int i = 2; i >= 0; --i)
        if (lower.find(words[i]) != std::string::npos) return i + 1;
    return -1;
}

}  // namespace

// A camera that offers a choice of live-view sizes ("liveviewsize") gets its largest, so that a
// recording at the camera's size gets the most; the camera's own choice is kept to be set back
// at close, also by a later connection when this one loses the camera. A choice this does not
// understand, or a camera that refuses, keeps the camera's own setting.
void GphotoSource::chooseLargestLiveViewSize() {
    WidgetInfo info;
    if (!widgetPresent("liveviewsize", info) || info.kind != WidgetKind::Radio || info.choices.empty()) return;
    const std::string* best = nullptr;
    for (const std::string& choice : info.choices)
        if (liveViewSizeRank(choice) >= 0 && (!best || liveViewSizeRank(choice) > liveViewSizeRank(*best)))
            best = &choice;
    if (!best || *best == info.text || writeWidget("liveviewsize", {0, *best}) != kCdOk) return;
    const bool ownChoiceKnown = std::find(info.choices.begin(), info.choices.end(), info.text) != info.choices.end();
    std::lock_guard lock(kept_->mutex);
    if (kept_->liveViewSize.empty() && ownChoiceKnown) kept_->liveViewSize = info.text;
}

void GphotoSource::setLiveViewSizeBack() {
    std::lock_guard lock(kept_->mutex);
    if (kept_->liveViewSize.empty() || lost_) return;
    if (calls_->writeWidget(camera_, "liveviewsize", {0, kept_->liveViewSize}) >= 0) kept_->liveViewSize.clear();
}

bool GphotoSource::widgetPresent(const std::string& name, WidgetInfo& info) {
    return calls_->readWidget(camera_, name, info) >= 0;
}

CdResult GphotoSource::writeWidget(const std::string& name, const WidgetValue& value) {
    return outcome(retryingBusy([&] { return calls_->writeWidget(camera_, name, value); }));
}

// ---- calls of the layer ----

CdResult GphotoSource::lockUI() {
    if (lost_) return kCdDeviceLost;
    std::lock_guard lock(mutex_);
    ++uiLocks_;
    return kCdOk;
}

CdResult GphotoSource::unlockUI() {
    std::lock_guard lock(mutex_);
    if (uiLocks_ == 0) return kCdBadState;
    --uiLocks_;
    return kCdOk;
}

CdResult GphotoSource::setEventCallback(CdEventCallback callback, CdContext context) {
    std::lock_guard lock(eventMutex_);
    if (callback && lost_) return kCdDeviceLost;
    eventCallback_ = callback;
    eventContext_ = context;
    return kCdOk;
}

CdResult GphotoSource::volumes(std::vector<CdVolumeInfo>& list) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        std::vector<StorageInfo> found;
        int result = retryingBusy([&] {
            found.clear();
            return calls_->storage(camera_, found);
        });
        if (result == GP_ERROR_NOT_SUPPORTED) return kCdOk;  // no storage to describe: no volumes
        if (CdResult failed = outcome(result)) return failed;
        for (const StorageInfo& s : found) {
            CdVolumeInfo info;
            info.mediaType = s.knownType || s.capacityKBytes > 0 ? 1 : 0;
            info.attributes = s.capacityKBytes > 0 ? 1 : 0;
            info.totalKBytes = clampKBytes(s.capacityKBytes);
            info.freeKBytes = clampKBytes(s.freeKBytes);
            std::strncpy(info.label, s.label.c_str(), sizeof info.label - 1);
            list.push_back(info);
        }
        return kCdOk;
    });
}

CdResult GphotoSource::propertyData(uint32_t id, uint32_t& size, void* buffer) {
    if (id != kCdPropertyPowerState && id != kCdPropertyFirmware) return kCdNotSupported;
    if (size < (id == kCdPropertyPowerState ? 4u : 1u)) return kCdInvalidParameter;
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        WidgetInfo widget;
        const char* name = id == kCdPropertyPowerState ? "batterylevel" : "deviceversion";
        int result = retryingBusy([&] { return calls_->readWidget(camera_, name, widget); });
        // A body without the widget still connects; the value then reads as empty.
        if (result < 0 && !widgetMissing(result)) return outcome(result);
        if (id == kCdPropertyPowerState) {
            const int percent = std::max(0, std::atoi(widget.text.c_str()));  // "75%" -> 75
            writeLe32(static_cast<uint8_t*>(buffer), static_cast<uint32_t>(percent));
            size = 4;
        } else {
            size_t length = std::min<size_t>(widget.text.size(), size - 1);  // cut to the field
            std::memcpy(buffer, widget.text.data(), length);
            static_cast<char*>(buffer)[length] = '\0';
            size = static_cast<uint32_t>(length + 1);
        }
        return kCdOk;
    });
}

CdResult GphotoSource::enterReleaseControl(CdReleaseCallback, CdContext) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([this] {
        // Older PTP compacts drive their lens and live view only in remote-capture mode. On a
        // camera in a PC-remote mode (the one with an "autofocus" button) "capture" is the
        // shutter button instead, and is left alone.
        WidgetInfo capture, focusButton;
        if (!captureSwitched_ && widgetPresent("capture", capture) && capture.kind == WidgetKind::Toggle &&
            !widgetPresent("autofocus", focusButton)) {
            if (CdResult failed = writeWidget("capture", {1, ""})) return failed;
            captureSwitched_ = true;
            zoom_ = {};  // such bodies show their zoom range only now
        }
        releaseControl_ = true;
        return kCdOk;
    });
}

CdResult GphotoSource::exitReleaseControl() {
    if (lost_) return kCdOk;
    return onCameraThread([this] {
        releaseControl_ = false;
        if (!captureSwitched_ || lost_) return kCdOk;
        if (CdResult failed = writeWidget("capture", {0, ""}); failed && !lost_) return failed;
        captureSwitched_ = false;
        return kCdOk;
    });
}

CdResult GphotoSource::readZoom() {
    if (zoom_.read) return zoom_.optical ? kCdOk : kCdNotSupported;
    WidgetInfo widget;
    int result = retryingBusy([&] { return calls_->readWidget(camera_, "zoom", widget); });
    if (result < 0 && !widgetMissing(result)) return outcome(result);
    zoom_ = {};
    zoom_.read = true;
    if (result >= 0 && widget.kind == WidgetKind::Range && !fixedPlaceholderRange(widget) && widget.max > widget.min) {
        float step = widget.step > 0 ? widget.step : 1.0f;
        zoom_.maxPosition = static_cast<uint32_t>(std::floor((widget.max - widget.min) / step + 0.001f));
    } else if (result >= 0 && widget.kind == WidgetKind::Radio && widget.choices.size() > 1) {
        zoom_.maxPosition = static_cast<uint32_t>(widget.choices.size() - 1);
    }
    zoom_.optical = zoom_.maxPosition > 0;
    zoom_.widget = std::move(widget);
    return zoom_.optical ? kCdOk : kCdNotSupported;
}

CdResult GphotoSource::maximumZoom(uint32_t& opticalMax, uint32_t& maxPosition) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        if (CdResult result = readZoom()) return result;
        opticalMax = zoom_.maxPosition;
        maxPosition = zoom_.maxPosition;
        return kCdOk;
    });
}

CdResult GphotoSource::setZoom(uint32_t position) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        if (!releaseControl_) return kCdBadState;
        if (CdResult result = readZoom()) return result;
        if (position > zoom_.maxPosition) return kCdInvalidParameter;
        const WidgetInfo& w = zoom_.widget;
        WidgetValue value;
        if (w.kind == WidgetKind::Range)
            value.number = w.min + static_cast<double>(position) * (w.step > 0 ? w.step : 1.0f);
        else
            value.text = w.choices[position];
        return writeWidget("zoom", value);
    });
}

CdResult GphotoSource::controls(std::vector<CdControl>& list) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] { return outcome(GphotoControls::list(*calls_, camera_, list)); });
}

CdResult GphotoSource::setControl(const std::string& name, const std::string& value, CdControl& reported) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        int gpResult = 0;
        const CdResult result = GphotoControls::set(*calls_, camera_, name, value, reported, gpResult);
        return result == kCdCameraError ? outcome(gpResult) : result;
    });
}

// A `zoom` range that starts above 0 is a focal length in millimetres (24-70); one of steps
// starts at 0, and a list of choices names no length.
CdResult GphotoSource::zoomFocalLength(uint32_t position, uint32_t& tenthsOfMm) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        if (CdResult result = readZoom()) return result;
        const WidgetInfo& w = zoom_.widget;
        if (w.kind != WidgetKind::Range || w.min < 1.0f) return kCdNotSupported;
        if (position > zoom_.maxPosition) return kCdInvalidParameter;
        const double millimetres = w.min + static_cast<double>(position) * (w.step > 0 ? w.step : 1.0f);
        tenthsOfMm = static_cast<uint32_t>(std::lround(millimetres * 10.0));
        return kCdOk;
    });
}

CdResult GphotoSource::startViewfinder(uint32_t format, CdViewfinderCallback callback, CdContext context) {
    const uint32_t pictures = format & ~kCdViewfinderWithJpeg;
    if (pictures != kCdViewfinderFormatBmp && pictures != kCdViewfinderFormatBmpOwnSize) return kCdNotSupported;
    if (lost_) return kCdDeviceLost;
    return onCameraThread([&] {
        {
            std::lock_guard lock(mutex_);
            if (capturing_) return kCdBusy;
        }
        ownSizePictures_ = pictures == kCdViewfinderFormatBmpOwnSize;
        jpegsAsked_ = (format & kCdViewfinderWithJpeg) != 0;
        ownSizeAsked_ = false;
        if (ownSizePictures_) chooseLargestLiveViewSize();
        std::lock_guard lock(mutex_);
        pictureCallback_ = callback;
        pictureContext_ = context;
        lastPicture_ = std::chrono::steady_clock::now();
        stalledRestarts_ = 0;
        capturing_ = true;  // the library switches the camera's live view on with the first picture
        return kCdOk;
    });
}

CdResult GphotoSource::termViewfinder() {
    // Queued behind the picture in flight: once it has run, no picture callback follows.
    CdResult result = onCameraThread([this] {
        std::lock_guard lock(mutex_);
        capturing_ = false;
        pictureCallback_ = nullptr;
        pictureContext_ = 0;
        return kCdOk;
    });
    return result == kCdInvalidHandle ? kCdOk : result;  // stopping a closed camera does no harm
}

// Presses the camera's focus control, waits for the lens to settle, and lets go again:
// `release` names the control that ends it ("" when the same one is set back to 0).
CdResult GphotoSource::pressAndSettle(const std::string& name, const char* release) {
    if (CdResult failed = writeWidget(name, {1, ""})) return failed;
    settle();
    if (lost_) return gphotoResult(GP_ERROR_IO_USB_FIND);
    if (*release == '\0') return writeWidget(name, {0, ""});
    WidgetInfo ending;
    if (widgetPresent(release, ending)) return writeWidget(release, {1, ""});
    return kCdOk;
}

// Reads camera events until a quiet spell or the bound; pictures wait meanwhile.
void GphotoSource::settle() {
    for (int look = 0; look < kSettleLooks; ++look) {
        bool quiet = false;
        int result = calls_->waitForEvent(camera_, kSettleWaitMs, quiet);
        if (result < 0) {
            outcome(result);
            return;
        }
        if (quiet) return;
    }
}

CdResult GphotoSource::autoFunctions(uint32_t) {
    if (lost_) return kCdDeviceLost;
    return onCameraThread([this] {
        // The focus controls of the camera families, most capable first.
        struct FocusControl {
            const char* press;
            const char* release;
        };
        static constexpr FocusControl kControls[] = {
            {"autofocusdrive", "cancelautofocus"},  // bodies with a live-view extension
            {"autofocus", ""},                      // cameras in a PC-remote mode
            {"focuslock", ""},                      // older PTP compacts
        };
        for (const FocusControl& control : kControls) {
            WidgetInfo widget;
            if (widgetPresent(control.press, widget)) return pressAndSettle(control.press, control.release);
            if (lost_) return gphotoResult(GP_ERROR_IO_USB_FIND);
        }
        return kCdNotSupported;
    });
}

CdResult GphotoSource::close() {
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable() || stop_) return kCdOk;
    }
    onCameraThread([this] {
        {
            std::lock_guard lock(mutex_);
            capturing_ = false;
            pictureCallback_ = nullptr;
        }
        if (!camera_) return kCdOk;
        if (!lost_) {
            // Live view off first, so the mirror drops; then leave remote-capture mode.
            WidgetInfo widget;
            if (widgetPresent("viewfinder", widget)) calls_->writeWidget(camera_, "viewfinder", {0, ""});
            setLiveViewSizeBack();
            if (captureSwitched_ && !lost_) calls_->writeWidget(camera_, "capture", {0, ""});
        }
        calls_->close(camera_, !lost_);
        camera_ = 0;
        return kCdOk;
    });
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    return kCdOk;
}

}  // namespace vistrel
