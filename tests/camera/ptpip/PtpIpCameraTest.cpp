// The libgphoto2 driver through the real library's PTP/IP camera driver, against our own
// network camera peer on 127.0.0.1: connect, live view, zoom, autofocus, losing the camera.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "camera/CameraReconnect.h"
#include "camera/sdk/CameraDriver.h"
#include "camera/sdk/gphoto/GphotoDriver.h"
#include "camera/sdk/gphoto/GphotoSharedState.h"
#include "camera/sdk/gphoto/GphotoSource.h"
#include "camera/sdk/gphoto/LiveViewPicture.h"
#include "tests/camera/ResultCodes.h"
#include "tests/camera/gphoto/GphotoFixture.h"
#include "tests/camera/gphoto/JpegFixture.h"
#include "tests/camera/ptpip/PtpIpPeer.h"
#include "tests/support/TempFolder.h"

// libgphoto2 unloads its drivers before the process ends, leaving bytes no module owns.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace vistrel::test {
namespace {

struct Pictures {
    std::mutex mutex;
    std::vector<uint8_t> last;
    std::atomic<int> count{0};
};

CdResult keepPicture(const uint8_t* buffer, uint32_t size, uint32_t, CdContext context) {
    auto* pictures = reinterpret_cast<Pictures*>(context);
    std::lock_guard lock(pictures->mutex);
    pictures->last.assign(buffer, buffer + size);
    ++pictures->count;
    return 0;
}

struct Events {
    std::atomic<int> removed{0};
    std::atomic<int> picturesStopped{0};
};

CdResult countEvents(uint32_t event, uint32_t, uint32_t, CdContext context) {
    auto* events = reinterpret_cast<Events*>(context);
    if (event == kCdEventDeviceRemoved) ++events->removed;
    if (event == kCdEventPicturesStopped) ++events->picturesStopped;
    return 0;
}

class PtpIpCamera : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // libgphoto2 keeps its host GUID under HOME; the lists it loads once per process.
        static TempFolder home;
        setenv("HOME", home.path().c_str(), 1);
    }
    void SetUp() override {
        ASSERT_TRUE(peer.start());
        driver = makeGphotoCameraDriver();
    }
    void TearDown() override {
        if (camera) camera->close();
        peer.stop();
    }
    // Opens the peer's address and registers for the device-removed event.
    CdResult open(const std::string& address) {
        DeviceRecord record;
        CdResult described = driver->describeAddress(address, record);
        if (described != kCdOk) return described;
        std::unique_ptr<CameraSource> opened;
        CdResult result = driver->open(record, opened);
        if (result != kCdOk) return result;
        camera.reset(static_cast<GphotoSource*>(opened.release()));
        camera->setEventCallback(countEvents, reinterpret_cast<CdContext>(&events));
        return kCdOk;
    }
    void startViewfinder() {
        ASSERT_EQ(camera->startViewfinder(kCdViewfinderFormatBmp, keepPicture, reinterpret_cast<CdContext>(&pictures)),
                  kCdOk);
    }

    PtpIpPeer peer;
    std::unique_ptr<CameraDriver> driver;
    std::unique_ptr<GphotoSource> camera;
    Events events;
    std::atomic<int>& removed = events.removed;
    Pictures pictures;
};

// The family's settings reach our controls under our names, with the camera's own choices.
TEST_F(PtpIpCamera, EveryMappedControlIsListedWithThePeersChoices) {
    ASSERT_EQ(open(peer.address()), kCdOk);
    std::vector<CdControl> controls;
    ASSERT_EQ(camera->controls(controls), kCdOk);
    struct Expected {
        const char* name;
        CdControlKind kind;
        const char* value;
        std::vector<std::string> choices;  // each of the peer's values, as the library words it
    };
    const Expected expected[] = {
        {"iso", CdControlKind::Choice, "200", {"100", "200", "400", "800", "1600", "3200"}},
        {"aperture", CdControlKind::Choice, "f/5.6", {"f/2.8", "f/4", "f/5.6", "f/8", "f/11", "f/16"}},
        {"shutter", CdControlKind::Choice, "1/125", {"1/30", "1/60", "1/125", "1/250", "1/500"}},
        {"exposure-compensation",
         CdControlKind::Choice,
         "0",
         {"-2", "-1.7", "-1.3", "-1", "-0.7", "-0.3", "0", "0.3", "0.7", "1", "1.3", "1.7", "2"}},
        {"white-balance", CdControlKind::Choice, "Automatic", {"Automatic", "Daylight", "Fluorescent", "Tungsten"}},
        {"focus-mode", CdControlKind::Choice, "Automatic", {"Manual", "Automatic"}},
        {"focus-drive", CdControlKind::Range, "0", {}},
        {"battery", CdControlKind::ReadOnly, "75%", {}},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const CdControl* control = findControl(controls, e.name);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->kind, e.kind);
        EXPECT_EQ(control->value, e.value);
        for (const std::string& choice : e.choices)
            EXPECT_NE(std::find(control->choices.begin(), control->choices.end(), choice), control->choices.end())
                << choice;
        EXPECT_FALSE(control->labelKey.empty());
    }
    // The library's raw property and operation widgets are no settings for a user.
    for (const char* raw : {"opcode", "d21e", "5007", "d214"}) EXPECT_EQ(findControl(controls, raw), nullptr) << raw;
    EXPECT_NE(findControl(controls, "cameramodel"), nullptr) << "others are shown under their own names";
}

TEST_F(PtpIpCamera, ASetArrivesAsItsPropertyAndARefusedValueSnapsBack) {
    ASSERT_EQ(open(peer.address()), kCdOk);
    struct Case {
        const char* name;
        const char* value;
        uint16_t property;
        int64_t arrives;
    };
    const Case cases[] = {
        {"iso", "800", PeerProperties::kIso, 800},
        {"aperture", "f/8", PeerProperties::kFNumber, 800},
        {"shutter", "1/250", PeerProperties::kShutter, int64_t(1) << 16 | 250},
        {"exposure-compensation", "-1", PeerProperties::kExposureBias, -1000},
        {"white-balance", "Tungsten", PeerProperties::kWhiteBalance, 6},
        {"focus-mode", "Manual", PeerProperties::kFocusMode, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CdControl reported;
        EXPECT_EQ(camera->setControl(c.name, c.value, reported), kCdOk);
        EXPECT_EQ(reported.value, c.value);
        EXPECT_EQ(peer.properties().value(c.property), c.arrives);
    }
    CdControl reported;
    EXPECT_EQ(camera->setControl("focus-drive", "3", reported), kCdOk);
    EXPECT_EQ(peer.properties().focusPosition(), 3);

    // The peer lists ISO 3200 but stops short of it: the control shows where the camera stopped.
    peer.properties().refuse(PeerProperties::kIso, 3200);
    EXPECT_EQ(camera->setControl("iso", "3200", reported), kCdOk);
    EXPECT_EQ(reported.value, "1600");
    // Now it keeps its value: refused, and the control snaps back to the camera's.
    EXPECT_EQ(camera->setControl("iso", "3200", reported), kCdControlRefused);
    EXPECT_EQ(reported.value, "1600");
    EXPECT_EQ(peer.properties().value(PeerProperties::kIso), 1600);
    EXPECT_EQ(camera->setControl("iso", "250", reported), kCdControlRefused) << "not among the camera's choices";
    EXPECT_EQ(camera->setControl("battery", "100%", reported), kCdControlRefused);
    EXPECT_EQ(camera->setControl("zoom", "30", reported), kCdNotSupported) << "the driver's own widget";
}

TEST_F(PtpIpCamera, LiveViewZoomAndAutofocus) {
    ASSERT_EQ(open(peer.address()), kCdOk);
    EXPECT_EQ(peer.sessionsOpened(), 1);
    ASSERT_EQ(camera->enterReleaseControl(nullptr, 0), kCdOk);
    EXPECT_EQ(peer.count("0xD2C2"), 0) << "entering release control must not press the shutter";

    // The zoom list: one position per millimetre of the 24-70 mm range.
    uint32_t optical = 0, highest = 0;
    ASSERT_EQ(camera->maximumZoom(optical, highest), kCdOk);
    EXPECT_EQ(highest, uint32_t(PtpIpPeer::kMaxFocalMm - PtpIpPeer::kMinFocalMm));
    // Its positions are focal lengths, named in tenths of a millimetre.
    for (auto [position, tenths] : {std::pair{0u, 240u}, {6u, 300u}, {highest, 700u}}) {
        uint32_t length = 0;
        EXPECT_EQ(camera->zoomFocalLength(position, length), kCdOk) << position;
        EXPECT_EQ(length, tenths) << position;
    }

    startViewfinder();
    ASSERT_TRUE(eventually([&] { return pictures.count >= 100; }, 60000)) << pictures.count;
    EXPECT_EQ(camera->picturesDropped(), 0u);
    {
        // 1024 x 680 fits 320 x 213 centred: black bars above and below, the scene between.
        std::lock_guard lock(pictures.mutex);
        ASSERT_EQ(pictures.last.size(), LiveViewPicture::kBytes);
        EXPECT_TRUE(near(framePixel(pictures.last.data(), 160, 4), {0, 0, 0}, 0));
        Rgb sky = framePixel(pictures.last.data(), 160, 40);
        EXPECT_GT(sky.r + sky.g + sky.b, 150) << "the scene shows between the bars";
    }

    // Position 6 is 30 mm: the library walks there in steps of one millimetre.
    ASSERT_EQ(camera->setZoom(6), kCdOk);
    EXPECT_EQ(peer.focalLengthMm(), 30);
    EXPECT_GE(peer.count("SetControlDeviceB 0xD214 step up"), 1);
    EXPECT_EQ(peer.count("step down"), 0);
    EXPECT_FALSE(peer.focused());

    ASSERT_EQ(camera->autoFunctions(kCdAutoExposureFocus), kCdOk);
    EXPECT_TRUE(peer.focused());
    EXPECT_EQ(peer.count("autofocus press"), 1);
    EXPECT_EQ(peer.count("autofocus release"), 1);
    const int before = pictures.count;
    EXPECT_TRUE(eventually([&] { return pictures.count >= before + 5; }, 10000)) << "live view goes on";
}

CdResult keepWholePicture(const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context) {
    EXPECT_EQ(format, kCdViewfinderFormatBmpPair);
    keepPicture(buffer, size, format, context);
    return kCdViewfinderAskOwnSize;
}

// At the camera's own size a network camera sends pairs as a USB one does: its 320 x 240
// picture, then its own 1024 x 680 decoded whole while the viewfinder asks for it. Its live
// view is set to its largest size meanwhile; the camera's own size is set back at close, by
// the connection that comes back when the first one lost the camera.
TEST_F(PtpIpCamera, OwnSizeSendsPairsAtTheCamerasSize) {
    const auto startOwnSize = [&] {
        ASSERT_EQ(camera->enterReleaseControl(nullptr, 0), kCdOk);
        ASSERT_EQ(camera->startViewfinder(kCdViewfinderFormatBmpOwnSize, keepWholePicture,
                                          reinterpret_cast<CdContext>(&pictures)),
                  kCdOk);
        pictures.count = 0;
        ASSERT_TRUE(eventually([&] { return pictures.count >= 3; }, 60000)) << pictures.count;
    };
    ASSERT_EQ(open(peer.address()), kCdOk);
    startOwnSize();
    {
        std::lock_guard lock(pictures.mutex);
        const size_t whole = size_t(1024 * 3) * 680;
        ASSERT_EQ(pictures.last.size(), LiveViewPicture::kBytes + 54 + whole);
        int32_t width = 0, height = 0;
        std::memcpy(&width, pictures.last.data() + LiveViewPicture::kBytes + 18, 4);
        std::memcpy(&height, pictures.last.data() + LiveViewPicture::kBytes + 22, 4);
        EXPECT_EQ(width, 1024);
        EXPECT_EQ(height, 680);
    }
    EXPECT_EQ(peer.liveViewSizeSetting(), 3) << "the largest, 1920x1280";

    peer.unplug();
    ASSERT_TRUE(eventually([&] { return removed >= 1; }, 10000));
    ASSERT_EQ(camera->close(), kCdOk);
    camera.reset();
    EXPECT_EQ(peer.liveViewSizeSetting(), 3) << "nothing is written to a camera that has gone";

    peer.plugIn();
    ASSERT_EQ(open(peer.address()), kCdOk);
    startOwnSize();
    ASSERT_EQ(camera->termViewfinder(), kCdOk);
    ASSERT_EQ(camera->close(), kCdOk);
    EXPECT_EQ(peer.liveViewSizeSetting(), PtpIpPeer::kInitialLiveViewSize) << "the camera's own size again";
}

}  // namespace
}  // namespace vistrel::test

namespace vistrel::test {
namespace {

// Asked for them, the camera's own JPEGs come untouched, each ahead of its picture: what a
// stream passes on as MJPEG.
TEST_F(PtpIpCamera, JpegsAskedForComeUntouchedAheadOfTheirPictures) {
    struct Arrivals {
        std::mutex mutex;
        std::vector<std::vector<uint8_t>> jpegs;
        std::vector<uint32_t> formats;
    } arrivals;
    const auto keep = [](const uint8_t* buffer, uint32_t size, uint32_t format, CdContext context) -> CdResult {
        auto* a = reinterpret_cast<Arrivals*>(context);
        std::lock_guard lock(a->mutex);
        a->formats.push_back(format);
        if (format == kCdViewfinderFormatJpeg) a->jpegs.emplace_back(buffer, buffer + size);
        return 0;
    };
    peer.keepSentJpegs();
    ASSERT_EQ(open(peer.address()), kCdOk);
    ASSERT_EQ(camera->startViewfinder(kCdViewfinderFormatBmp | kCdViewfinderWithJpeg, keep,
                                      reinterpret_cast<CdContext>(&arrivals)),
              kCdOk);
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard lock(arrivals.mutex);
            return arrivals.jpegs.size() >= 10;
        },
        60000));
    camera->termViewfinder();
    const std::vector<std::vector<uint8_t>> sent = peer.sentJpegs();
    std::lock_guard lock(arrivals.mutex);
    for (size_t i = 0; i + 1 < arrivals.formats.size(); i += 2) {
        EXPECT_EQ(arrivals.formats[i], kCdViewfinderFormatJpeg) << i;
        EXPECT_EQ(arrivals.formats[i + 1], kCdViewfinderFormatBmp) << i;
    }
    for (const auto& jpeg : arrivals.jpegs)
        EXPECT_NE(std::find(sent.begin(), sent.end(), jpeg), sent.end()) << "a JPEG the camera never sent";
}

TEST_F(PtpIpCamera, UnplugDuringLiveViewRaisesTheEventOnce) {
    ASSERT_EQ(open(peer.address()), kCdOk);
    ASSERT_EQ(camera->enterReleaseControl(nullptr, 0), kCdOk);
    startViewfinder();
    ASSERT_TRUE(eventually([&] { return pictures.count >= 5; }, 20000));
    peer.unplug();
    ASSERT_TRUE(eventually([&] { return removed >= 1; }, 10000));
    EXPECT_TRUE(camera->lost());
    EXPECT_EQ(camera->setZoom(3), kCdDeviceLost);
    EXPECT_EQ(camera->autoFunctions(kCdAutoExposureFocus), kCdDeviceLost);
    EXPECT_EQ(camera->termViewfinder(), kCdOk);
    EXPECT_EQ(camera->exitReleaseControl(), kCdOk);
    EXPECT_EQ(camera->close(), kCdOk);
    EXPECT_EQ(removed, 1);
}

// A camera that stops sending pictures, or answers busy, is still there: no camera-gone event,
// and the pictures come back when it sends again.
TEST_F(PtpIpCamera, SilentOrBusyCameraIsNotTakenForGone) {
    ASSERT_EQ(open(peer.address()), kCdOk);
    ASSERT_EQ(camera->enterReleaseControl(nullptr, 0), kCdOk);
    startViewfinder();
    ASSERT_TRUE(eventually([&] { return pictures.count >= 5; }, 20000));
    for (auto silence :
         {+[](PtpIpPeer&p, bool on) { p.setSending(!on); }, +[](PtpIpPeer&p, bool on) { p.setBusy(on); }}) {
        silence(peer, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the picture in flight lands
        const uint64_t sent = peer.picturesSent();
        std::this_thread::sleep_for(std::chrono::seconds(3));
        EXPECT_EQ(peer.picturesSent(), sent);
        silence(peer, false);
        const int before = pictures.count;
        EXPECT_TRUE(eventually([&] { return pictures.count >= before + 3; }, 20000));
    }
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(camera->lost());
}

// A camera that stops sending gets its live view started again after 3 s, and once that has
// not helped the user is told; when pictures come again, they show.
TEST_F(PtpIpCamera, StalledLiveViewIsStartedAgainThenReported) {
    ASSERT_EQ(open(peer.address()), kCdOk);
    ASSERT_EQ(camera->enterReleaseControl(nullptr, 0), kCdOk);
    startViewfinder();
    ASSERT_TRUE(eventually([&] { return pictures.count >= 5; }, 20000));
    peer.setSending(false);
    ASSERT_TRUE(eventually([&] { return camera->liveViewRestarts() >= 1; }, 20000));
    ASSERT_TRUE(eventually([&] { return events.picturesStopped >= 1; }, 30000));
    EXPECT_GE(camera->liveViewRestarts(), 2u);
    peer.setSending(true);
    const int before = pictures.count;
    EXPECT_TRUE(eventually([&] { return pictures.count >= before + 5; }, 20000));
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(events.picturesStopped, 1) << "told once per silence";
}

// A port where connection attempts go unanswered, as at an address out of reach: a listener
// whose one-place queue is taken, so the system drops every further attempt.
class BlackHole {
public:
    BlackHole() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener_, 0) == 0 &&
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
            ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~BlackHole() {
        ::close(filler_);
        ::close(listener_);
    }
    std::string address() const { return "ptpip:127.0.0.1:" + std::to_string(port_) + ":" + std::to_string(port_); }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// Each way of not reaching a camera ends the open quickly with a code the report can show.
TEST_F(PtpIpCamera, OpenFailuresAreQuickAndClear) {
    PtpIpPeer gone;
    ASSERT_TRUE(gone.start());
    const std::string nothingListening = gone.address();
    gone.stop();
    const BlackHole hole;
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string address;
        CdResult lowCode;
    } cases[] = {
        {"not an address", [] {}, "ptpip:300.1.2.3", kCdInvalidParameter},
        {"nothing listening", [] {}, nothingListening, kCdCameraError},
        {"refused handshake", [&] { peer.setRefuseInit(true); }, peer.address(), kCdCameraError},
        {"nothing answers", [] {}, hole.address(), kCdCameraError},
    };
    for (const Case& c : cases) {
        c.arrange();
        const auto started = std::chrono::steady_clock::now();
        const CdResult result = open(c.address);
        EXPECT_EQ(result & 0xFFFFu, c.lowCode) << c.what << ": " << std::hex << result;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what;
        EXPECT_FALSE(camera) << c.what;
    }
    // Each failed set-up costs the library memory it keeps: a refusal is not asked again.
    EXPECT_EQ(peer.count("InitCommandRequest refused"), 1);
}

// A network camera that takes no connection is not handed to libgphoto2 at all: the library's
// failed set-up keeps what it opened (about 150 kB a time), and a camera that is away is asked
// every two seconds while it is looked for again. The library loads no driver for it.
TEST_F(PtpIpCamera, ACameraThatTakesNoConnectionIsNotHandedToTheLibrary) {
    std::vector<DeviceRecord> listed;
    ASSERT_EQ(driver->listDevices(listed), kCdOk);  // the library's lists are loaded
    peer.unplug();
    const uint64_t before = gphotoSharedStateCallsLocked();
    EXPECT_EQ(open(peer.address()) & 0xFFFFu, kCdCameraError);
    EXPECT_EQ(gphotoSharedStateCallsLocked(), before) << "the library was asked to set up a camera that is not there";
    EXPECT_FALSE(camera);
    peer.plugIn();
    EXPECT_TRUE(eventually([&] { return open(peer.address()) == kCdOk; }, 10000)) << "plugged in, it opens again";
}

// A camera that answers each step just within the library's own timeout of 2.5 s a read would
// hold the open for half a minute: our own limit ends it. The library's open is left to end on
// its own.
TEST_F(PtpIpCamera, ACameraTooSlowToAnswerFailsAtTheOpenLimit) {
    peer.setAnswerDelayMs(2000);
    const auto started = std::chrono::steady_clock::now();
    const CdResult result = open(peer.address());
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(result & 0xFFFFu, kCdCameraError) << std::hex << result;
    EXPECT_GE(took, GphotoSource::kNetworkOpenLimit);
    EXPECT_LT(took, GphotoSource::kNetworkOpenLimit + std::chrono::seconds(5)) << "bounded by our limit";
    EXPECT_FALSE(camera);
    peer.setAnswerDelayMs(0);
}

// An open given up at our limit goes on inside the library until the camera's own answers end
// it. Meanwhile a listing and another camera's open must not wait for it: they return while
// the slow camera is still being set up.
TEST_F(PtpIpCamera, AnAbandonedSlowOpenHoldsUpNoOtherCall) {
    PtpIpPeer slow;
    ASSERT_TRUE(slow.start());
    slow.setAnswerDelayMs(2000);
    DeviceRecord slowRecord;
    ASSERT_EQ(driver->describeAddress(slow.address(), slowRecord), kCdOk);
    std::unique_ptr<CameraSource> never;
    EXPECT_NE(driver->open(slowRecord, never), kCdOk);
    EXPECT_FALSE(never);
    // The library's set-up of the slow camera ends with its control-device call; its session
    // closes once our abandoned open has its answer.
    const auto slowOpenEnded = [&] { return slow.count("SetControlDeviceA") > 0 || slow.count("CloseSession") > 0; };
    ASSERT_FALSE(slowOpenEnded()) << "the slow camera must still be in its set-up";

    std::vector<DeviceRecord> listed;
    EXPECT_EQ(driver->listDevices(listed), kCdOk);
    EXPECT_FALSE(slowOpenEnded()) << "the listing waited for the abandoned open";

    ASSERT_EQ(open(peer.address()), kCdOk);
    EXPECT_FALSE(slowOpenEnded()) << "the other camera's open waited for the abandoned open";
    startViewfinder();
    EXPECT_TRUE(eventually([&] { return pictures.count >= 3; }, 20000));
    slow.stop();
}

// The same for the search for a camera that went away: its listing between two tries does not
// wait for the try abandoned before, so cancelling the search ends it within one try's limit.
TEST_F(PtpIpCamera, CancellingTheSearchDoesNotWaitForAnAbandonedOpen) {
    PtpIpPeer slow;
    ASSERT_TRUE(slow.start());
    slow.setAnswerDelayMs(2000);
    static const bool registered = [] {
        registerCameraDriver(makeGphotoCameraDriver());
        CdVersion version;
        return cdSucceeded(CDStartSDK(&version, 0));
    }();
    ASSERT_TRUE(registered);
    DeviceRecord record;
    ASSERT_EQ(CDDescribeNetworkDevice(slow.address().c_str(), &record), kCdOk);
    const auto firstOpenEnded = [&] { return slow.count("SetControlDeviceA") > 0 || slow.count("CloseSession") > 0; };

    CameraReconnect search([] {}, {std::chrono::milliseconds(20), std::chrono::seconds(60)});
    search.begin(record);
    // The second try starts once the first has been abandoned and the listing has run.
    ASSERT_TRUE(eventually([&] { return search.attempts() >= 2 || firstOpenEnded(); }, 30000));
    ASSERT_FALSE(firstOpenEnded()) << "the search waited for its abandoned try";
    search.cancel();
    EXPECT_FALSE(firstOpenEnded()) << "the cancel waited for the abandoned try";
    EXPECT_EQ(search.state(), CameraReconnect::State::Idle);
    slow.stop();
}

}  // namespace
}  // namespace vistrel::test
