/*
 * Drives the simulated camera through the same CD calls a program would use and checks its
 * pictures, controls, events and failures. Each test begins with an open source; `startPictures`
 * enters release control and then starts the viewfinder, whose callback copies pictures into a
 * `Collector` under its mutex. The test waits there for a fresh picture and judges it by its
 * header bytes or by the mean measures over its pixels. `SimulatedCameraControl` works from the
 * side, setting rates, faults and failures that the CD calls then show. Many checks compare two
 * pictures, so the order of settings, waits and captures matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "app/ByteOrder.h"
#include "camera/CameraControls.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"
#include "tests/camera/CameraFixture.h"
#include "tests/camera/ResultCodes.h"

namespace vistrel {
namespace {

using Ctl = SimulatedCameraControl;
using namespace std::chrono_literals;

// Keeps a copy of the latest picture the camera sent.
struct Collector {
    // Guards `latest`, `format` and `count`; `Events::callback` takes it too when it reads the
    // count.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<uint8_t> latest;
    uint32_t format = 0;
    int count = 0;

    static CdResult callback(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context) {
        // The context is the collector's own address, so the collector must outlive the viewfinder
        // it was given to.
        auto* self = reinterpret_cast<Collector*>(context);
        std::lock_guard lock(self->mutex);
        self->latest.assign(buffer, buffer + size);
        self->format = format;
        ++self->count;
        self->arrived.notify_all();
        return 0;
    }
    // What the camera thread wrote, read under the lock it writes under.
    uint32_t lastFormat() {
        std::lock_guard lock(mutex);
        return format;
    }
    int received() {
        std::lock_guard lock(mutex);
        return count;
    }
    // A picture sent after this call.
    std::vector<uint8_t> next() {
        std::unique_lock lock(mutex);
        // The count is read under the lock that the wait then releases, so a picture cannot slip
        // in unnoticed between the two. If none comes within 10 seconds, the latest picture so far
        // is returned, which is empty if there never was one.
        int seen = count;
        arrived.wait_for(lock, 10s, [&] { return count > seen; });
        return latest;
    }
};

// Remembers the last event, the thread it came on, and how many pictures had arrived by then.
struct Events {
    Collector* pictures;
    // These are atomic because the event's thread writes them while the test polls them; -1 means
    // that no event has come yet.
    std::atomic<uint32_t> last{0};
    std::atomic<std::thread::id> thread{};
    std::atomic<int> picturesAtEvent{-1};
    static CdResult callback(uint32_t event, uint32_t, uint32_t, CdContext context) {
        auto* self = reinterpret_cast<Events*>(context);
        {
            // The block drops the collector's lock before the remaining fields are stored.
            std::lock_guard lock(self->pictures->mutex);
            self->picturesAtEvent = self->pictures->count;
        }
        self->thread = std::this_thread::get_id();
        // Stored last on purpose: a test that sees `last` change can rely on the thread and the
        // picture count being set already.
        self->last = event;
        return 0;
    }
};

// Mean absolute difference of horizontally neighbouring green values of the scene part
// (above the on-screen clock): high for a sharp, detailed picture.
double sharpness(const std::vector<uint8_t>& picture) {
    const uint8_t* px = picture.data() + 54;
    double sum = 0;
    int n = 0;
    // A row is 320 x 3 = 960 bytes. Offset 1 is a pixel's green and offset 4 its right
    // neighbour's; stopping at x = 318 keeps the pair within the row, giving 180 x 319
    // differences.
    for (int row = 60; row < 240; ++row)  // bitmap rows: bottom first, so this skips the clock
        for (int x = 0; x + 1 < 320; ++x, ++n) sum += std::abs(px[row * 960 + x * 3 + 1] - px[row * 960 + x * 3 + 4]);
    return sum / n;
}

// Mean of all bytes after the headers, so all three colours count equally and the clock is
// included. The picture must be longer than 54 bytes, or the divisor is zero or wraps.
double brightness(const std::vector<uint8_t>& picture) {
    double sum = 0;
    for (size_t i = 54; i < picture.size(); ++i) sum += picture[i];
    return sum / (picture.size() - 54);
}

class SimulatedCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetCameraWorld();
        CdHandle e = 0;
        // A failed assertion in here keeps the test body from running, so the tests can take
        // `source` as open. The record stays a member because some tests close the camera and open
        // it again from it.
        ASSERT_EQ(CDEnumDeviceReset(kCdDeviceKindCamera, &e), kCdOk);
        ASSERT_EQ(CDEnumDeviceNext(e, &record), kCdOk);
        CDEnumDeviceRelease(e);
        ASSERT_EQ(CDOpenSource(&record, &source), kCdOk);
    }
    // Runs while `pictures`, which the viewfinder's callback points to, still exists; the
    // fixture's members are destroyed only afterwards.
    void TearDown() override { Ctl::reset(); }

    void startPictures() {
        // Release control comes before the viewfinder, and zooming needs it as well. A failed
        // assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(CDEnterReleaseControl(source, nullptr, 0), kCdOk);
        ASSERT_EQ(CDStartViewfinder(source, kCdViewfinderFormatBmp, &Collector::callback,
                                    reinterpret_cast<CdContext>(&pictures)),
                  kCdOk);
    }
    // Runs AE/AF and returns a picture taken once exposure and focus have settled.
    std::vector<uint8_t> settledPicture() {
        // Needs a running viewfinder. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value.
        EXPECT_EQ(CDActViewfinderAutoFunctions(source, kCdAutoExposureFocus), kCdOk);
        std::this_thread::sleep_for(1500ms);
        // Waits for a new picture after the pause instead of taking the stored one.
        return pictures.next();
    }

    DeviceRecord record;
    CdHandle source = 0;
    Collector pictures;
};

TEST_F(SimulatedCameraTest, SendsBitmapFileImagesOfAMovingScene) {
    startPictures();
    std::vector<uint8_t> first = pictures.next();
    // 320 x 240 x 3 = 230400; rows of 960 bytes are already a multiple of four, so there is no
    // padding to add.
    ASSERT_EQ(first.size(), 54u + 230400u);
    EXPECT_EQ(pictures.lastFormat(), kCdViewfinderFormatBmp);
    EXPECT_EQ(first[0], 'B');
    EXPECT_EQ(first[1], 'M');
    EXPECT_EQ(readLe32(&first[2]), first.size());
    EXPECT_EQ(readLe32(&first[10]), 54u);
    EXPECT_EQ(readLe32(&first[14]), 40u);
    EXPECT_EQ(readLe32(&first[18]), 320u);
    EXPECT_EQ(readLe32(&first[22]), 240u);
    EXPECT_EQ(first[28], 24);
    EXPECT_EQ(readLe32(&first[30]), 0u);
    EXPECT_EQ(readLe32(&first[34]), 230400u);

    std::this_thread::sleep_for(300ms);
    std::vector<uint8_t> later = pictures.next();
    // Not a flat colour, and alive: many pixels change between pictures.
    int changed = 0;
    // Compares blue and green only, and a pixel adds at most one however many of its colours
    // differ.
    for (size_t i = 54; i < first.size(); i += 3) changed += first[i] != later[i] || first[i + 1] != later[i + 1];
    EXPECT_GT(changed, 2000);
    // The standard deviation over all bytes tells a real scene from an almost even one.
    double mean = brightness(first), variance = 0;
    for (size_t i = 54; i < first.size(); ++i) variance += (first[i] - mean) * (first[i] - mean);
    EXPECT_GT(std::sqrt(variance / 230400), 30.0);

    EXPECT_EQ(CDTermViewfinder(source), kCdOk);
    // Counted only once the call has returned, so a picture delivered while the viewfinder was
    // ending is allowed.
    int count = pictures.received();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(pictures.received(), count);  // nothing arrives after the viewfinder has ended
}

TEST_F(SimulatedCameraTest, AutoFunctionsSettleExposureAndFocusAndZoomMagnifies) {
    startPictures();
    // Taken before AE/AF runs, as the unsettled picture that the settled one is measured against.
    std::vector<uint8_t> fresh = pictures.next();
    std::vector<uint8_t> settled = settledPicture();
    EXPECT_GT(sharpness(settled), sharpness(fresh) * 1.3) << "focus settles";
    EXPECT_LT(brightness(settled), brightness(fresh) - 10) << "an over-exposed start is corrected";

    ASSERT_EQ(CDSetZoomPos(source, 7), kCdOk);
    std::vector<uint8_t> zoomed = settledPicture();
    // Magnified 3x, the same scene has far less fine detail per pixel.
    EXPECT_LT(sharpness(zoomed), sharpness(settled) * 0.7);
    EXPECT_EQ(Ctl::zoomPosition(), 7u);
    // One run for each of the two `settledPicture` calls.
    EXPECT_EQ(Ctl::autoFunctionRuns(), 2);
}

// Mean of one colour channel (0 blue, 2 red) over the scene part of a picture.
double channelMean(const std::vector<uint8_t>& picture, int channel) {
    double sum = 0;
    int n = 0;
    // Starts 60 rows up, past the clock, and steps by whole pixels to stay on one colour: for red
    // the first index is 54 + 57600 + 2 = 57656.
    for (size_t i = 54 + 60 * 960 + channel; i < picture.size(); i += 3, ++n) sum += picture[i];
    return sum / n;
}

TEST_F(SimulatedCameraTest, ControlsAreListedSetRoundedAndRefused) {
    std::vector<CdControl> controls;
    ASSERT_EQ(CameraControls::list(source, controls), kCdOk);
    std::vector<std::string> names;
    for (const CdControl& control : controls) names.push_back(control.name);
    // Compares the order as well as the names.
    EXPECT_EQ(names, (std::vector<std::string>{"iso", "aperture", "shutter", "exposure-compensation", "white-balance",
                                               "focus-mode", "focus-drive", "battery"}));
    EXPECT_EQ(findControl(controls, "battery")->kind, CdControlKind::ReadOnly);

    struct Case {
        const char* name;
        const char* value;
        CameraControls::Outcome outcome;
        const char* shown;
    };
    // The rows build on each other, since a refused value leaves the earlier one standing: after
    // "800" is taken, "250" is refused and "800" still shows; likewise "4" leaves "-1".
    const Case cases[] = {
        {"ISO", "800", CameraControls::Outcome::Taken, "800"},  // names without regard to case
        {"iso", "250", CameraControls::Outcome::Refused, "800"},
        {"exposure-compensation", "0.5", CameraControls::Outcome::Rounded, "0.667"},
        {"exposure-compensation", "-1", CameraControls::Outcome::Taken, "-1"},
        {"exposure-compensation", "4", CameraControls::Outcome::Refused, "-1"},
        {"battery", "100%", CameraControls::Outcome::Refused, "75%"},
        {"focus-drive", "near-small", CameraControls::Outcome::Taken, "none"},  // a move, then at rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const CameraControls::SetReport report = CameraControls::set(source, c.name, c.value);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.control.value, c.shown);
    }
    EXPECT_EQ(CameraControls::set(source, "zoom-speed", "1").outcome, CameraControls::Outcome::Unknown);
}

TEST_F(SimulatedCameraTest, WhiteBalanceTintsAndManualFocusBlurs) {
    startPictures();
    ASSERT_EQ(CameraControls::set(source, "aperture", "8").outcome, CameraControls::Outcome::Taken);  // no clipping
    const std::vector<uint8_t> daylight = settledPicture();
    ASSERT_EQ(CameraControls::set(source, "white-balance", "tungsten").outcome, CameraControls::Outcome::Taken);
    // No AE/AF run here: the tint has to come from the white balance setting alone.
    std::this_thread::sleep_for(300ms);
    const std::vector<uint8_t> tungsten = pictures.next();
    // Blue divided by red cancels a change in overall brightness, so only a shift between the
    // colours can pass.
    EXPECT_GT(channelMean(tungsten, 0) / channelMean(tungsten, 2),
              1.5 * channelMean(daylight, 0) / channelMean(daylight, 2))
        << "a camera set for lamp light turns daylight blue";

    // Manual mode is set before the lens is driven, so that the later AE/AF run has a blur it must
    // leave alone.
    ASSERT_EQ(CameraControls::set(source, "focus-mode", "manual").outcome, CameraControls::Outcome::Taken);
    CameraControls::set(source, "focus-drive", "far-large");
    CameraControls::set(source, "focus-drive", "far-large");
    // A plain pause, because `settledPicture` would run AF and mix the two effects.
    std::this_thread::sleep_for(1500ms);
    const std::vector<uint8_t> blurred = pictures.next();
    EXPECT_LT(sharpness(blurred), sharpness(tungsten) * 0.7);
    const std::vector<uint8_t> manual = settledPicture();  // AF does not move a lens in manual focus
    EXPECT_LT(sharpness(manual), sharpness(tungsten) * 0.7);
    // Two large steps back undo the two large steps out.
    CameraControls::set(source, "focus-drive", "near-large");
    CameraControls::set(source, "focus-drive", "near-large");
    std::this_thread::sleep_for(1500ms);
    EXPECT_GT(sharpness(pictures.next()), sharpness(blurred) * 1.3) << "driven back to where it was sharp";
}

TEST_F(SimulatedCameraTest, ZoomRangeAndItsLimits) {
    uint32_t optical = 0, highest = 0;
    ASSERT_EQ(CDGetMaximumZoomPos(source, &optical, &highest), kCdOk);
    EXPECT_EQ(highest, 7u);
    // 3 lies within the range, so the refusal can only be about the state; 8, tried later under
    // release control, is one past the highest.
    EXPECT_EQ(CDSetZoomPos(source, 3), kCdBadState) << "zoom needs release control";
    ASSERT_EQ(CDEnterReleaseControl(source, nullptr, 0), kCdOk);
    EXPECT_EQ(CDSetZoomPos(source, 8), kCdInvalidParameter);
    EXPECT_EQ(CDSetZoomPos(source, 7), kCdOk);
    EXPECT_EQ(CDActViewfinderAutoFunctions(source, 7), kCdBadState) << "AE/AF needs the viewfinder";

    // The range set by a test applies to the next camera opened.
    CDCloseSource(source);
    // Set between closing and opening, since a camera already open keeps its range.
    Ctl::setZoomRange(2);
    ASSERT_EQ(CDOpenSource(&record, &source), kCdOk);
    ASSERT_EQ(CDGetMaximumZoomPos(source, &optical, &highest), kCdOk);
    EXPECT_EQ(highest, 2u);
}

TEST_F(SimulatedCameraTest, UnplugRaisesDeviceEventOnItsOwnThreadAndStopsPictures) {
    // Pictures pour in, so that the unplug lands while one is being made; a few cameras in a
    // row make that likely. Not one picture may follow the event.
    Ctl::setPictureRate(1000);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The first round uses the camera from SetUp; each round closes its own, so later ones
        // must open it again.
        if (round > 0) {
            ASSERT_EQ(CDOpenSource(&record, &source), kCdOk);
        }
        // Lives for one round only, so its callback has to be unregistered before the round ends.
        Events events{&pictures};
        CdHandle registration = 0;
        ASSERT_EQ(CDRegisterEventCallbackFunction(source, &Events::callback, reinterpret_cast<CdContext>(&events),
                                                  &registration),
                  kCdOk);
        startPictures();
        // Makes sure pictures are flowing before the plug is pulled.
        pictures.next();
        ASSERT_TRUE(Ctl::unplug());
        // Polls for 500 x 2 ms, about a second, before giving up.
        for (int i = 0; i < 500 && events.last == 0; ++i) std::this_thread::sleep_for(2ms);
        EXPECT_EQ(events.last & kCdEventClassMask, kCdEventClassDevice);
        EXPECT_NE(events.thread.load(), std::this_thread::get_id());
        // Leaves time for stray pictures to show up: at the rate set above, about a hundred would
        // fit.
        std::this_thread::sleep_for(100ms);
        {
            std::lock_guard lock(pictures.mutex);
            // The collector counts on across the rounds, so the count is compared with the one
            // noted at this round's event, not with a fixed number.
            EXPECT_EQ(pictures.count, events.picturesAtEvent.load()) << "a picture arrived after the unplug event";
        }
        // Leaving still works on an unplugged camera.
        EXPECT_EQ(CDTermViewfinder(source), kCdOk);
        EXPECT_EQ(CDUnregisterEventCallbackFunction(source, registration), kCdOk);
        EXPECT_EQ(CDCloseSource(source), kCdOk);
    }
}

TEST_F(SimulatedCameraTest, PictureFaultsSpoilTheHeaderOrTheBuffer) {
    struct Case {
        PictureFault fault;
        // Tells from the received bytes alone whether the fault is there. The tiny buffer is
        // judged by its size only, as its header fields may be missing.
        std::function<bool(const std::vector<uint8_t>&)> spoiled;
    } cases[] = {
        {PictureFault::OffsetOutside, [](auto& p) { return readLe32(&p[10]) + 230400 > p.size(); }},
        {PictureFault::ByteCountTooBig, [](auto& p) { return readLe32(&p[34]) > p.size(); }},
        {PictureFault::WrongSize, [](auto& p) { return readLe32(&p[18]) == 160 && readLe32(&p[22]) == 120; }},
        {PictureFault::WrongDepth, [](auto& p) { return p[28] == 32; }},
        {PictureFault::Truncated, [](auto& p) { return p.size() < 54 + 230400 && readLe32(&p[34]) == 230400; }},
        {PictureFault::TinyBuffer, [](auto& p) { return p.size() < 54; }},
    };
    Ctl::setPictureRate(60);
    startPictures();
    for (const Case& c : cases) {
        Ctl::setPictureFault(c.fault);
        // Thrown away, since this picture may have been made before the fault was set; the next
        // one is judged.
        pictures.next();
        EXPECT_TRUE(c.spoiled(pictures.next())) << static_cast<int>(c.fault);
    }
}

TEST_F(SimulatedCameraTest, InjectedFailuresSkipThenFailThenRecover) {
    // The last two arguments are how many calls fail and how many pass first: the first call
    // succeeds, the second and third fail, the fourth succeeds.
    Ctl::failCall(SdkCall::LockUI, test::withDetail(0x1234, kCdCancelled), 2, 1);
    EXPECT_EQ(CDLockUI(source), kCdOk);
    EXPECT_EQ(CDLockUI(source), test::withDetail(0x1234, kCdCancelled));
    EXPECT_EQ(CDLockUI(source), test::withDetail(0x1234, kCdCancelled));
    EXPECT_EQ(CDLockUI(source), kCdOk);
    EXPECT_EQ(Ctl::uiLockDepth(), 2);  // failed calls did not lock
    // Failed calls are counted too: four calls, but only two locks.
    EXPECT_EQ(Ctl::callCount(SdkCall::LockUI), 4);
    // Detail in the high half does not make a failure; a non-zero code in the low half does.
    EXPECT_TRUE(cdSucceeded(test::withDetail(0x1234, kCdOk)));
    EXPECT_FALSE(cdSucceeded(0x00000001));
}

}  // namespace
}  // namespace vistrel
