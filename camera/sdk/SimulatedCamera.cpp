#include "camera/sdk/SimulatedCamera.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ByteOrder.h"
#include "app/ClockSpeed.h"
#include "app/PictureSize.h"
#include "camera/JpegCompressor.h"
#include "camera/sdk/BitmapHeader.h"
#include "camera/sdk/SdkFaults.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "camera/sdk/SimulatedControls.h"
#include "camera/sdk/SimulatedFlash.h"
#include "camera/sdk/SimulatedScene.h"

namespace vistrel {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr uint32_t kSimulatedIdBase = 0x53494D00;  // "SIM" and the camera's number

// The simulated camera's own live-view size unless a test or VISTREL_SIMULATED_CAMERA_SIZE
// ("1280x720") says otherwise: a common interchangeable-lens camera's.
constexpr PictureSize kDefaultOwnSize{1024, 680};

PictureSize ownSizeFromEnvironment() {
    const char* text = std::getenv("VISTREL_SIMULATED_CAMERA_SIZE");
    if (!text) return kDefaultOwnSize;
    const auto parsed = parsePictureSizeArgument(text);
    return parsed && !parsed->fixed.empty() ? parsed->fixed : kDefaultOwnSize;
}

class SimulatedCore;

constexpr size_t kKeptJpegs = 600;
constexpr int kCameraJpegQuality = 75;

// Settings of the test controls, shared by every simulated camera.
bool stillSceneFromEnvironment() {
    const char* still = std::getenv("VISTREL_SIMULATED_CAMERA_STILL");
    return still && std::strcmp(still, "1") == 0;
}

// With VISTREL_SIMULATED_CAMERA_TIME_CODE=1, the pictures carry the camera's time for tests that
// read it back from a recording (SimulatedScene::drawTimeCode).
bool timeCodeFromEnvironment() {
    const char* code = std::getenv("VISTREL_SIMULATED_CAMERA_TIME_CODE");
    return code && std::strcmp(code, "1") == 0;
}

struct Controls {
    std::mutex mutex;
    int cameraCount = 1;
    uint32_t zoomMax = 7;
    PictureFault fault = PictureFault::None;
    PictureSize ownSize = ownSizeFromEnvironment();
    std::atomic<double> pictureRate{15.0};
    std::atomic<int> autoFunctionMs{0};  // how long one AE/AF takes
    std::atomic<int> autoBusy{0};        // AE/AF calls inside the camera now
    std::atomic<int> autoBusyMost{0};    // the most at once since reset
    std::atomic<bool> stillScene{stillSceneFromEnvironment()};
    std::atomic<double> ballMove{0.0};  // seconds of a move asked for, not yet begun
    // The JPEGs sent since keeping began, at most kKeptJpegs (tests compare them with a stream).
    bool keepJpegs = false;
    std::vector<std::vector<uint8_t>> sentJpegs;
    std::weak_ptr<SimulatedCore> open;  // the camera currently open, if any
};

Controls& controls() {
    static Controls instance;
    return instance;
}

// State of one open simulated camera. Lives as long as the source or a test control holds it.
class SimulatedCore {
public:
    explicit SimulatedCore(uint32_t zoomMax) : zoomMax_(zoomMax), picture_(kSimulatedPictureBytes) {}
    ~SimulatedCore() { shutdown(); }

    CdResult lockUI() {
        std::lock_guard lock(mutex_);
        ++lockDepth_;
        return kCdOk;
    }
    CdResult unlockUI() {
        std::lock_guard lock(mutex_);
        if (lockDepth_ == 0) return kCdBadState;
        --lockDepth_;
        return kCdOk;
    }
    CdResult setEventCallback(CdEventCallback callback, CdContext context) {
        std::lock_guard lock(mutex_);
        eventCallback_ = callback;
        eventContext_ = context;
        return kCdOk;
    }
    CdResult enterReleaseControl() {
        std::lock_guard lock(mutex_);
        releaseControl_ = true;
        return kCdOk;
    }
    CdResult exitReleaseControl() {
        std::lock_guard lock(mutex_);
        releaseControl_ = false;  // leaving twice is harmless, as a camera that already left
        return kCdOk;
    }
    CdResult maximumZoom(uint32_t& optical, uint32_t& max) {
        std::lock_guard lock(mutex_);
        optical = zoomMax_;
        max = zoomMax_;
        return kCdOk;
    }
    CdResult setZoom(uint32_t position) {
        std::lock_guard lock(mutex_);
        if (!releaseControl_) return kCdBadState;
        if (position > zoomMax_) return kCdInvalidParameter;
        zoom_ = position;
        focusFollowsZoom_ = false;
        return kCdOk;
    }
    CdResult autoFunctions(uint32_t functions) {
        // The camera works for a while, as a real one focuses; the call is not serialised here.
        Controls& c = controls();
        const int busy = ++c.autoBusy;
        int most = c.autoBusyMost.load();
        while (busy > most && !c.autoBusyMost.compare_exchange_weak(most, busy)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(c.autoFunctionMs.load()));
        --c.autoBusy;
        std::lock_guard lock(mutex_);
        if (!viewfinderRunning_) return kCdBadState;
        if (functions & 1) exposureTarget_ = std::exp2(settings_.compensationStops()) / lighting(secondsSinceStart());
        if ((functions & 2) && !settings_.manualFocus()) {
            lensOffset_ = 0;
            defocusTarget_ = 0.0;
            // Focusing right after a zoom step tracks the lens while the motor still runs,
            // as a camera that finishes its zoom before it focuses would.
            focusFollowsZoom_ = true;
        }
        ++autoRuns_;
        return kCdOk;
    }

    CdResult listControls(std::vector<CdControl>& list) {
        std::lock_guard lock(mutex_);
        list = settings_.list();
        return kCdOk;
    }

    CdResult setControl(const std::string& name, const std::string& value, CdControl& reported) {
        std::lock_guard lock(mutex_);
        const double compensation = settings_.compensationStops();
        const CdResult result = settings_.set(name, value, reported);
        if (!cdSucceeded(result)) return result;
        // The AE's target follows the compensation at once, as a camera's metering would.
        exposureTarget_ *= std::exp2(settings_.compensationStops() - compensation);
        if (const int steps = settings_.takeFocusSteps()) {
            lensOffset_ += steps;
            defocusTarget_ = std::min(6.0, std::abs(lensOffset_) * kBlurPerLensStep);
            focusFollowsZoom_ = false;
        }
        return kCdOk;
    }

    CdResult startViewfinder(uint32_t format, CdViewfinderCallback callback, CdContext context) {
        const uint32_t pictures = format & ~kCdViewfinderWithJpeg;
        if (pictures != kCdViewfinderFormatBmp && pictures != kCdViewfinderFormatBmpOwnSize) return kCdNotSupported;
        std::lock_guard lock(mutex_);
        if (viewfinderRunning_) return kCdBusy;
        choosePictureSize(pictures);
        sendJpegs_ = (format & kCdViewfinderWithJpeg) != 0;
        {
            std::lock_guard cb(callbackMutex_);
            callback_ = callback;
            callbackContext_ = context;
        }
        simulatedFlashEnabled();  // a test's flash signal may come as soon as pictures do
        viewfinderRunning_ = true;
        stop_ = false;
        start_ = SteadyClock::now();
        wallStart_ = std::chrono::system_clock::now();
        lastUpdate_ = start_;
        pictureThread_ = std::thread([this] { pictureLoop(); });
        return kCdOk;
    }

    CdResult termViewfinder() {
        std::thread ending;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            viewfinderRunning_ = false;
            ending = std::move(pictureThread_);
        }
        wake_.notify_all();
        if (ending.joinable()) ending.join();
        std::lock_guard cb(callbackMutex_);
        callback_ = nullptr;
        callbackContext_ = 0;
        return kCdOk;  // also when it was not running: stopping twice does no harm
    }

    void shutdown() {
        termViewfinder();
        std::thread events;
        {
            std::lock_guard lock(mutex_);
            eventCallback_ = nullptr;
            events = std::move(eventThread_);
        }
        if (events.joinable()) events.join();
    }

    bool raiseEvent(uint32_t event) {
        if ((event & kCdEventClassMask) == kCdEventClassDevice) {
            // Taken with the delivery lock: a picture on its way is delivered before the event
            // is raised, and none after it.
            std::lock_guard cb(callbackMutex_);
            unplugged_ = true;
        }
        std::lock_guard lock(mutex_);
        if (!eventCallback_) return false;
        if (eventThread_.joinable()) eventThread_.join();  // the last event has long been posted
        CdEventCallback callback = eventCallback_;
        CdContext context = eventContext_;
        eventThread_ = std::thread([=] { callback(event, 0, 0, context); });
        return true;
    }

    bool deliver(const uint8_t* buffer, size_t size, uint32_t format) {
        std::lock_guard cb(callbackMutex_);
        if (!callback_) return false;
        callback_(buffer, static_cast<uint32_t>(size), format, callbackContext_);
        return true;
    }

    uint64_t sent() const { return sent_.load(); }
    uint32_t zoom() {
        std::lock_guard lock(mutex_);
        return zoom_;
    }
    int autoRuns() {
        std::lock_guard lock(mutex_);
        return autoRuns_;
    }
    int lockDepth() {
        std::lock_guard lock(mutex_);
        return lockDepth_;
    }
    bool viewfinderRunning() {
        std::lock_guard lock(mutex_);
        return viewfinderRunning_;
    }

private:
    // The light of the scene changes slowly, so that a periodic AE has something to correct.
    static double lighting(double seconds) { return 1.0 + 0.2 * std::sin(seconds * 2 * 3.14159265 / 60.0); }

    // The camera's time runs at the test clock's speed.
    double secondsSinceStart() const {
        return std::chrono::duration<double>(SteadyClock::now() - start_).count() * testClockSpeed();
    }
    std::chrono::system_clock::time_point clockTime() const {
        const auto now = std::chrono::system_clock::now();
        return testClockSpeed() == 1 ? now : wallStart_ + (now - wallStart_) * testClockSpeed();
    }

    // Where the still scene's ball has got at the camera's time `now`: a move asked for begins now.
    double ballSeconds(double now) {
        const auto at = [this](double t) { return ballBase_ + std::clamp(t - moveStart_, 0.0, moveLength_); };
        if (const double asked = controls().ballMove.exchange(0.0); asked > 0) {
            ballBase_ = at(now);
            moveStart_ = now;
            moveLength_ = asked;
        }
        return at(now);
    }

    // Zoom motor, exposure and focus move towards their targets; called under mutex_.
    SimulatedScene::Optics advanceOptics() {
        auto now = SteadyClock::now();
        double dt = std::chrono::duration<double>(now - lastUpdate_).count();
        lastUpdate_ = now;
        double magTarget = 1.0 + 2.0 * zoom_ / std::max<uint32_t>(zoomMax_, 1);
        double step = (magTarget - magnification_) * std::min(1.0, dt / 0.12);
        magnification_ += step;
        defocus_ = std::min(4.0, defocus_ + std::fabs(step) * 5.0);  // zooming loses focus
        if (std::fabs(step) > 1e-4 && !focusFollowsZoom_) defocusTarget_ = defocus_;
        exposure_ += (exposureTarget_ - exposure_) * std::min(1.0, dt / 0.3);
        defocus_ += (defocusTarget_ - defocus_) * std::min(1.0, dt / 0.3);
        return {magnification_, exposure_ * lighting(secondsSinceStart()) * std::exp2(settings_.exposureStops()),
                defocus_, settings_.redGain(), settings_.blueGain()};
    }

    void pictureLoop() {
        pthread_setname_np(pthread_self(), "vistrel-camera");  // benchmarks tell its CPU time apart
        auto next = SteadyClock::now();
        char clock[16];
        bool flash = false;
        while (true) {
            double rate = controls().pictureRate.load();
            SimulatedScene::Optics optics;
            double seconds;
            {
                std::unique_lock lock(mutex_);
                if (rate <= 0 || unplugged_) {
                    // No pictures: look again now and then for a new rate.
                    wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
                    if (stop_) return;
                    next = SteadyClock::now();
                    continue;
                }
                if (waitForPicture(lock, next, flash)) return;
                optics = advanceOptics();
                seconds = secondsSinceStart();
                scene_.setStill(controls().stillScene.load(), ballSeconds(seconds));
            }
            // A flash is sent without drawing the scene first, and lasts a little longer than a
            // picture, so that a recording's tick sees it.
            if (flash) flashEnd_ = SteadyClock::now() + kFlashLength;
            if (SteadyClock::now() < flashEnd_) {
                std::fill(picture_.begin() + kBitmapHeaderBytes, picture_.end(), uint8_t(0xFF));
            } else {
                SimulatedScene::clockText(clockTime(), clock);
                scene_.render(seconds, optics, clock, picture_.data() + kBitmapHeaderBytes);
                if (kTimeCode) scene_.drawTimeCode(seconds, picture_.data() + kBitmapHeaderBytes);
            }
            send();
            if (flash) continue;  // an extra picture: the regular ones keep their times

            auto period = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / rate));
            next += period;
            auto now = SteadyClock::now();
            if (next < now - period) next = now;  // after a stall, do not send a burst
        }
    }

    // Waits under mutex_ until the next picture is due, or only until a flash is asked for
    // (looked for every millisecond). True when the viewfinder stops.
    bool waitForPicture(std::unique_lock<std::mutex>& lock, SteadyClock::time_point next, bool& flash) {
        const auto stopping = [this] { return stop_; };
        flash = false;
        if (!simulatedFlashEnabled()) return wake_.wait_until(lock, next, stopping);
        while (!(flash = takeSimulatedFlash())) {
            const auto now = SteadyClock::now();
            if (now >= next) return stop_;
            if (wake_.wait_until(lock, std::min(next, now + std::chrono::milliseconds(1)), stopping)) return true;
        }
        return stop_;
    }

    // The pictures' size for a viewfinder about to start: 320 x 240, or the camera's own size
    // in the own-size format. The buffers are made here, never per picture. Under mutex_.
    void choosePictureSize(uint32_t format) {
        PictureSize size = PictureSize::classic();
        if (format == kCdViewfinderFormatBmpOwnSize) {
            std::lock_guard lock(controls().mutex);
            size = controls().ownSize;
        }
        pictureFormat_ = format;
        if (size.width != scene_.width() || size.height != scene_.height())
            scene_ = SimulatedScene(size.width, size.height);
        picture_.assign(
            static_cast<size_t>(kBitmapHeaderBytes) + static_cast<size_t>(scene_.outputStride()) * size.height, 0);
    }

    // Sends the rendered picture, spoiled as the test controls ask.
    void send() {
        PictureFault fault;
        {
            std::lock_guard lock(controls().mutex);
            fault = controls().fault;
        }
        const int width = scene_.width(), height = scene_.height();
        const int pixelBytes = scene_.outputStride() * height;
        const int pictureBytes = static_cast<int>(picture_.size());
        writeBitmapHeaders(picture_.data(), width, height, 24, static_cast<uint32_t>(pixelBytes));
        const uint8_t* buffer = picture_.data();
        size_t size = picture_.size();
        switch (fault) {
            case PictureFault::None:
                break;
            case PictureFault::OffsetOutside:
                writeLe32(picture_.data() + bitmap_field::kPixelOffset, static_cast<uint32_t>(pictureBytes - 100));
                break;
            case PictureFault::ByteCountTooBig:
                writeLe32(picture_.data() + bitmap_field::kImageBytes, static_cast<uint32_t>(pixelBytes * 2));
                break;
            case PictureFault::WrongSize:
                writeBitmapHeaders(picture_.data(), 160, 120, 24, 160 * 120 * 3);
                break;
            case PictureFault::WrongDepth:
                writeBitmapHeaders(picture_.data(), width, height, 32, static_cast<uint32_t>(pixelBytes));
                break;
            case PictureFault::Truncated:
                size = kBitmapHeaderBytes + pixelBytes / 2;
                break;
            case PictureFault::TinyBuffer:
                size = 20;
                break;
        }
        if (size < picture_.size()) {
            // A buffer of exactly the short size, so that reading past it is caught.
            shortPicture_.assign(picture_.begin(), picture_.begin() + static_cast<long>(size));
            buffer = shortPicture_.data();
        }
        const bool jpeg = sendJpegs_ && compressPicture();
        std::lock_guard cb(callbackMutex_);
        if (unplugged_) return;  // rendered before the unplug, too late to send
        if (callback_ && jpeg)
            callback_(jpeg_.data(), static_cast<uint32_t>(jpeg_.bytes()), kCdViewfinderFormatJpeg, callbackContext_);
        if (callback_) callback_(buffer, static_cast<uint32_t>(size), pictureFormat_, callbackContext_);
        ++sent_;
    }

    // The rendered picture as this camera's JPEG, kept for the tests that asked for it.
    bool compressPicture() {
        const PictureSize size{scene_.width(), scene_.height()};
        if (!jpeg_.compress(picture_.data() + kBitmapHeaderBytes, size, scene_.outputStride(),
                            JpegCompressor::Layout::Bgr, true))
            return false;
        std::lock_guard lock(controls().mutex);
        if (controls().keepJpegs && controls().sentJpegs.size() < kKeptJpegs)
            controls().sentJpegs.emplace_back(jpeg_.data(), jpeg_.data() + jpeg_.bytes());
        return true;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    int lockDepth_ = 0;
    bool releaseControl_ = false;
    uint32_t zoomMax_;
    uint32_t zoom_ = 0;
    CdEventCallback eventCallback_ = nullptr;
    CdContext eventContext_ = 0;
    std::thread eventThread_;
    bool viewfinderRunning_ = false;
    bool stop_ = false;
    std::atomic<bool> unplugged_{false};
    std::thread pictureThread_;
    int autoRuns_ = 0;

    // A freshly opened camera is a little over-exposed and out of focus until its first AE/AF.
    double magnification_ = 1.0;
    double exposure_ = 1.35;
    double exposureTarget_ = 1.35;
    double defocus_ = 2.0;
    double defocusTarget_ = 2.0;
    bool focusFollowsZoom_ = false;  // AF since the last zoom step: the motor does not blur
    SimulatedControls settings_;
    int lensOffset_ = 0;  // manual focus steps away from the sharp position since the last AF
    static constexpr double kBlurPerLensStep = 0.25;
    SteadyClock::time_point start_ = SteadyClock::now();
    SteadyClock::time_point lastUpdate_ = start_;
    std::chrono::system_clock::time_point wallStart_ = std::chrono::system_clock::now();
    // The still scene's ball: its time before the latest move, and that move's start and length.
    double ballBase_ = 0;
    double moveStart_ = 0;
    double moveLength_ = 0;
    const bool kTimeCode = timeCodeFromEnvironment();

    std::mutex callbackMutex_;  // held while a picture is handed over, so stopping can wait for it
    CdViewfinderCallback callback_ = nullptr;
    CdContext callbackContext_ = 0;
    std::atomic<uint64_t> sent_{0};

    static constexpr auto kFlashLength = std::chrono::milliseconds(150);
    SteadyClock::time_point flashEnd_{};

    std::vector<uint8_t> picture_;
    uint32_t pictureFormat_ = kCdViewfinderFormatBmp;
    bool sendJpegs_ = false;  // each picture's JPEG goes ahead of it
    // A camera's live view is compressed harder than the program's own JPEGs, so that a copy of
    // the camera's JPEG is never mistaken for one made again from its pixels.
    JpegCompressor jpeg_{kCameraJpegQuality};
    std::vector<uint8_t> shortPicture_;
    SimulatedScene scene_;
};

class SimulatedSource : public CameraSource {
public:
    explicit SimulatedSource(std::shared_ptr<SimulatedCore> core) : core_(std::move(core)) {}
    ~SimulatedSource() override { close(); }

    CdResult lockUI() override { return core_->lockUI(); }
    CdResult unlockUI() override { return core_->unlockUI(); }
    CdResult setEventCallback(CdEventCallback callback, CdContext context) override {
        return core_->setEventCallback(callback, context);
    }
    CdResult volumes(std::vector<CdVolumeInfo>& list) override {
        // An empty slot first, then the memory card: the walk has to look past the first volume.
        CdVolumeInfo empty{};
        std::strcpy(empty.label, "Slot 1");
        CdVolumeInfo card{};
        card.mediaType = 1;
        card.attributes = 1;
        card.totalKBytes = 256 * 1024;
        card.freeKBytes = 200 * 1024;
        std::strcpy(card.label, "CF card");
        list = {empty, card};
        return kCdOk;
    }
    CdResult propertyData(uint32_t id, uint32_t& size, void* buffer) override {
        if (id == kCdPropertyPowerState) {
            if (size < 4) return kCdInvalidParameter;
            writeLe32(static_cast<uint8_t*>(buffer), 1);  // on mains power
            size = 4;
            return kCdOk;
        }
        if (id == kCdPropertyFirmware) {
            static const char text[] = "Simulated firmware 1.0";
            if (size < sizeof text) return kCdInvalidParameter;
            std::memcpy(buffer, text, sizeof text);
            size = sizeof text;
            return kCdOk;
        }
        return kCdNotSupported;
    }
    CdResult enterReleaseControl(CdReleaseCallback, CdContext) override { return core_->enterReleaseControl(); }
    CdResult exitReleaseControl() override { return core_->exitReleaseControl(); }
    CdResult maximumZoom(uint32_t& optical, uint32_t& max) override { return core_->maximumZoom(optical, max); }
    CdResult setZoom(uint32_t position) override { return core_->setZoom(position); }
    CdResult startViewfinder(uint32_t format, CdViewfinderCallback callback, CdContext context) override {
        return core_->startViewfinder(format, callback, context);
    }
    CdResult autoFunctions(uint32_t functions) override { return core_->autoFunctions(functions); }
    CdResult controls(std::vector<CdControl>& list) override { return core_->listControls(list); }
    CdResult setControl(const std::string& name, const std::string& value, CdControl& reported) override {
        return core_->setControl(name, value, reported);
    }
    CdResult termViewfinder() override { return core_->termViewfinder(); }
    CdResult close() override {
        core_->shutdown();
        return kCdOk;
    }

private:
    std::shared_ptr<SimulatedCore> core_;
};

class SimulatedDriver : public CameraDriver {
public:
    CdResult listDevices(std::vector<DeviceRecord>& devices) override {
        int count;
        {
            std::lock_guard lock(controls().mutex);
            count = controls().cameraCount;
        }
        for (int i = 0; i < count; ++i) {
            DeviceRecord record;
            record.deviceId = kSimulatedIdBase + static_cast<uint32_t>(i) + 1;
            record.setName(i == 0 ? "Vistrel Simulated Camera" : "Vistrel Simulated Camera " + std::to_string(i + 1));
            writeLe32(record.driverData, static_cast<uint32_t>(i));
            devices.push_back(record);
        }
        return kCdOk;
    }

    CdResult open(const DeviceRecord& record, std::unique_ptr<CameraSource>& source) override {
        Controls& c = controls();
        std::lock_guard lock(c.mutex);
        uint32_t index = record.deviceId - kSimulatedIdBase - 1;
        if (record.deviceId <= kSimulatedIdBase || index >= static_cast<uint32_t>(c.cameraCount))
            return kCdDeviceNotFound;
        if (!c.open.expired()) return kCdBusy;  // one simulated camera at a time
        auto core = std::make_shared<SimulatedCore>(c.zoomMax);
        c.open = core;
        source = std::make_unique<SimulatedSource>(std::move(core));
        return kCdOk;
    }
};

std::shared_ptr<SimulatedCore> openCore() {
    std::lock_guard lock(controls().mutex);
    return controls().open.lock();
}

}  // namespace

std::unique_ptr<CameraDriver> makeSimulatedCameraDriver() { return std::make_unique<SimulatedDriver>(); }

void SimulatedCameraControl::reset() {
    closeAllSourcesForTests();
    {
        std::lock_guard lock(controls().mutex);
        controls().cameraCount = 1;
        controls().zoomMax = 7;
        controls().fault = PictureFault::None;
        controls().ownSize = ownSizeFromEnvironment();
        controls().keepJpegs = false;
        controls().sentJpegs.clear();
    }
    controls().pictureRate = 15.0;
    controls().autoFunctionMs = 0;
    controls().autoBusyMost = 0;
    controls().stillScene = stillSceneFromEnvironment();
    controls().ballMove = 0.0;
    sdkFaults().clear();
    sdkFaults().clearLog();
}

void SimulatedCameraControl::setCameraCount(int count) {
    std::lock_guard lock(controls().mutex);
    controls().cameraCount = std::max(0, count);
}

void SimulatedCameraControl::setStillScene(bool still) { controls().stillScene = still; }

void SimulatedCameraControl::moveBall(double seconds) { controls().ballMove = std::max(seconds, 0.0); }

void SimulatedCameraControl::setPictureRate(double picturesPerSecond) {
    controls().pictureRate = picturesPerSecond > 0 ? picturesPerSecond : 0.0;
}

void SimulatedCameraControl::setZoomRange(uint32_t maxPosition) {
    std::lock_guard lock(controls().mutex);
    controls().zoomMax = maxPosition;
}

void SimulatedCameraControl::setOwnPictureSize(PictureSize size) {
    std::lock_guard lock(controls().mutex);
    controls().ownSize = size.empty() ? kDefaultOwnSize : size;
}

void SimulatedCameraControl::setPictureFault(PictureFault fault) {
    std::lock_guard lock(controls().mutex);
    controls().fault = fault;
}

void SimulatedCameraControl::failCall(SdkCall call, CdResult code, int times, int skip) {
    sdkFaults().failCall(call, code, times, skip);
}

void SimulatedCameraControl::clearFailures() { sdkFaults().clear(); }

std::vector<SdkCall> SimulatedCameraControl::callLog() { return sdkFaults().log(); }

int SimulatedCameraControl::callCount(SdkCall call) {
    auto log = sdkFaults().log();
    return static_cast<int>(std::count(log.begin(), log.end(), call));
}

void SimulatedCameraControl::clearCallLog() { sdkFaults().clearLog(); }

void SimulatedCameraControl::setAutoFunctionDuration(int ms) { controls().autoFunctionMs = std::max(0, ms); }

int SimulatedCameraControl::autoFunctionsInProgress() { return controls().autoBusy.load(); }

int SimulatedCameraControl::mostAutoFunctionsAtOnce() { return controls().autoBusyMost.load(); }

bool SimulatedCameraControl::unplug() { return raiseEvent(kCdEventDeviceRemoved); }

bool SimulatedCameraControl::raiseEvent(uint32_t event) {
    auto core = openCore();
    return core && core->raiseEvent(event);
}

bool SimulatedCameraControl::deliverPicture(const uint8_t* buffer, size_t size, uint32_t format) {
    auto core = openCore();
    return core && core->deliver(buffer, size, format);
}

void SimulatedCameraControl::keepSentJpegs(bool keep) {
    std::lock_guard lock(controls().mutex);
    controls().keepJpegs = keep;
    controls().sentJpegs.clear();
}

std::vector<std::vector<uint8_t>> SimulatedCameraControl::sentJpegs() {
    std::lock_guard lock(controls().mutex);
    return controls().sentJpegs;
}

uint64_t SimulatedCameraControl::picturesSent() {
    auto core = openCore();
    return core ? core->sent() : 0;
}

uint32_t SimulatedCameraControl::zoomPosition() {
    auto core = openCore();
    return core ? core->zoom() : 0;
}

int SimulatedCameraControl::autoFunctionRuns() {
    auto core = openCore();
    return core ? core->autoRuns() : 0;
}

int SimulatedCameraControl::uiLockDepth() {
    auto core = openCore();
    return core ? core->lockDepth() : 0;
}

bool SimulatedCameraControl::viewfinderRunning() {
    auto core = openCore();
    return core && core->viewfinderRunning();
}

int SimulatedCameraControl::openSources() {
    std::lock_guard lock(controls().mutex);
    return controls().open.expired() ? 0 : 1;
}

}  // namespace vistrel
