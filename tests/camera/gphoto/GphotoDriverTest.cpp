// The libgphoto2 driver's mapping of the layer's calls, played against tables of results.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/CameraErrorReport.h"
#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/gphoto/GphotoResult.h"
#include "tests/camera/gphoto/GphotoFixture.h"

namespace vistrel::test {
namespace {

using Driver = GphotoFixture;

// Reads the port back out of the record's driver bytes. The length is bounded by the field, so a
// port that filled it without a terminating zero would not be read past its end.
std::string portOf(const DeviceRecord& record) {
    const auto* data = reinterpret_cast<const char*>(record.driverData);
    return std::string(data, strnlen(data, sizeof record.driverData));
}

TEST_F(Driver, ListsOnlyPtpCamerasWithLiveViewWithDistinctIdsKeptPerPort) {
    // 204 characters in all. The driver must leave such a camera out rather than list it with a
    // shortened port, which would name another device.
    std::string longPort = "usb:" + std::string(200, '9');
    fake->detected = {{"PTP Live View Body", "usb:001,005"},
                      {"PTP Remote Body", "usb:002,003"},
                      {"PTP without preview", "usb:001,006"},
                      {"Old Serial Camera", "usb:001,007"},  // non-PTP driver: its preview fires the shutter
                      {"Unknown model", "usb:001,008"},      // libgphoto2 has no driver for it
                      {"PTP Remote Body", longPort}};        // cannot be handed back in the record
    // "Unknown model" is deliberately given no entry, so the fake answers GP_ERROR_MODEL_NOT_FOUND
    // for it. One such camera must not fail the whole listing.
    fake->models["PTP Remote Body"] = {true, "PTP"};
    fake->models["PTP without preview"] = {false, "PTP"};
    fake->models["Old Serial Camera"] = {true, "serial"};

    std::vector<DeviceRecord> records;
    ASSERT_EQ(driver->listDevices(records), kCdOk);
    // Of the six detected cameras, one each drops out for lacking a preview, for a non-PTP driver,
    // for an unknown model and for an overlong port.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name(), "PTP Live View Body");
    EXPECT_EQ(portOf(records[0]), "usb:001,005");
    EXPECT_EQ(records[1].name(), "PTP Remote Body");
    EXPECT_EQ(portOf(records[1]), "usb:002,003");
    // Zero is ruled out as an id, and two cameras present together must not share one.
    EXPECT_NE(records[0].deviceId, 0u);
    EXPECT_NE(records[1].deviceId, 0u);
    EXPECT_NE(records[0].deviceId, records[1].deviceId);

    // The remote body alone, listed again: it keeps its id.
    fake->detected = {{"PTP Remote Body", "usb:002,003"}};
    std::vector<DeviceRecord> again;
    ASSERT_EQ(driver->listDevices(again), kCdOk);
    ASSERT_EQ(again.size(), 1u);
    // The camera has moved from second to first place in the list, so an id derived from the
    // position would fail here.
    EXPECT_EQ(again[0].deviceId, records[1].deviceId);

    fake->detected.clear();
    // Emptied by hand, so that the check below is about what this call adds and not about the
    // previous listing.
    again.clear();
    EXPECT_EQ(driver->listDevices(again), kCdOk);
    EXPECT_TRUE(again.empty());

    fake->autodetectResult = GP_ERROR_IO;
    EXPECT_FALSE(cdSucceeded(driver->listDevices(again)));
}

TEST_F(Driver, LayerListsRealCamerasBeforeTheSimulatedOne) {
    // A second driver over the same fake, so changing the fake's tables below changes what the
    // layer lists.
    registerCameraDriver(makeGphotoCameraDriver(fake));
    CdVersion version;
    ASSERT_EQ(CDStartSDK(&version, 0), kCdOk);
    // Runs a whole enumeration from reset to release on each call, so the lists compared below are
    // taken afresh and not from an earlier snapshot.
    auto names = [] {
        std::vector<std::string> found;
        CdHandle enumeration = 0;
        EXPECT_EQ(CDEnumDeviceReset(kCdDeviceKindCamera, &enumeration), kCdOk);
        DeviceRecord record;
        while (CDEnumDeviceNext(enumeration, &record) == kCdOk) found.push_back(record.name());
        CDEnumDeviceRelease(enumeration);
        return found;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{kModel, "Vistrel Simulated Camera"}));
    fake->detected.clear();
    EXPECT_EQ(names(), (std::vector<std::string>{"Vistrel Simulated Camera"}));
    fake->autodetectResult = GP_ERROR_IO;  // a failing library hides only its own cameras
    EXPECT_EQ(names(), (std::vector<std::string>{"Vistrel Simulated Camera"}));
}

// The library's negative code is negated and carried as the detail beside the layer's own error.
// Ten queued busy answers meet only six opens, the first try and five retries, after which busy is
// reported. The last case shows that a plain GP_ERROR is retried as well: busy, error, then
// success on the third open.
TEST_F(Driver, OpenFailuresCarryTheLibraryCodeAndBusyIsRetriedBriefly) {
    struct Case {
        std::deque<int> results;
        CdResult expected;
        int opens;
    };
    const Case cases[] = {
        {{GP_ERROR_IO_USB_FIND}, test::withDetail(-GP_ERROR_IO_USB_FIND, kCdDeviceNotFound), 1},
        {{GP_ERROR_IO_USB_CLAIM}, test::withDetail(-GP_ERROR_IO_USB_CLAIM, kCdDeviceInUse), 1},
        {{GP_ERROR_MODEL_NOT_FOUND}, test::withDetail(-GP_ERROR_MODEL_NOT_FOUND, kCdDeviceNotFound), 1},
        {{GP_ERROR_IO}, test::withDetail(-GP_ERROR_IO, kCdCameraError), 1},
        {std::deque<int>(10, GP_ERROR_CAMERA_BUSY), test::withDetail(-GP_ERROR_CAMERA_BUSY, kCdBusy), 6},
        {{GP_ERROR_CAMERA_BUSY, GP_ERROR}, kCdOk, 3},
    };
    for (const Case& c : cases) {
        // Starts over for each case, since the exact call list below must not contain opens from
        // the case before.
        SetUp();
        fake->openResults = c.results;
        EXPECT_EQ(open(), c.expected) << std::hex << c.expected;
        // Compares the whole log, so it also proves that a failed open is not followed by a close.
        EXPECT_EQ(fake->calls(), std::vector<std::string>(c.opens, "open"));
        EXPECT_EQ(source != nullptr, c.expected == kCdOk);
        if (source) source->close();
        source.reset();
    }
}

TEST_F(Driver, ClaimedCameraReportTellsWhatHoldsItAndHowToFreeIt) {
    fake->openResults = {GP_ERROR_IO_USB_CLAIM};
    CdResult result = open();
    std::string text = cameraErrorText(result);
    // The upper half is the library's code, -53 negated to 0x35, and the lower half is the layer's
    // device-in-use error.
    EXPECT_NE(text.find("0x0035000B"), std::string::npos) << text;
    EXPECT_NE(text.find("file manager"), std::string::npos) << text;
    EXPECT_NE(text.find("gvfs-gphoto2-volume-monitor"), std::string::npos) << text;
    // The advice belongs to a claimed device only; a busy camera must not send the user looking
    // for another program.
    EXPECT_EQ(cameraErrorText(kCdBusy).find("file manager"), std::string::npos);
}

TEST_F(Driver, PropertiesAndVolumes) {
    fake->setWidget("batterylevel", textWidget("75%"));
    fake->setWidget("deviceversion", textWidget("Firmware 3.4.5 with a long build suffix 0123456789"));
    fake->volumes = {{"SD1", true, 31'000'000, 12'000'000}, {"", false, 0, 0}};
    ASSERT_EQ(open(), kCdOk);

    uint8_t power[4] = {};
    // Passed in as the buffer's length and checked afterwards as the length filled, so it is set
    // again before later calls.
    uint32_t size = 4;
    ASSERT_EQ(source->propertyData(kCdPropertyPowerState, size, power), kCdOk);
    EXPECT_EQ(size, 4u);
    // The text "75%" arrives as the number 75 in the first byte.
    EXPECT_EQ(power[0], 75);

    char firmware[33];
    // The buffer is one byte longer than the 32 the driver is told about. Filling it with 'X'
    // makes a write past the field visible in the last byte.
    std::memset(firmware, 'X', sizeof firmware);
    size = 32;
    ASSERT_EQ(source->propertyData(kCdPropertyFirmware, size, firmware), kCdOk);
    EXPECT_EQ(size, 32u);
    // 31 characters survive, and the 32nd byte is the terminating zero, so the cut text is still a
    // valid string.
    EXPECT_EQ(std::string(firmware), "Firmware 3.4.5 with a long buil");
    EXPECT_EQ(firmware[32], 'X');  // nothing past the field

    std::vector<CdVolumeInfo> volumes;
    ASSERT_EQ(source->volumes(volumes), kCdOk);
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].totalKBytes, 31'000'000u);
    EXPECT_EQ(volumes[0].freeKBytes, 12'000'000u);
    EXPECT_NE(volumes[0].attributes, 0u);
    EXPECT_STREQ(volumes[0].label, "SD1");
    // Or-ing the two checks both at once: the second entry, without a label or sizes, must have
    // neither a media type nor attributes.
    EXPECT_EQ(volumes[1].mediaType | volumes[1].attributes, 0u);

    // A body without these widgets or storage still connects.
    fake->widgets.clear();
    // Not supported counts as having no volumes, so the call succeeds with an empty list.
    fake->storageResult = GP_ERROR_NOT_SUPPORTED;
    size = 32;
    EXPECT_EQ(source->propertyData(kCdPropertyFirmware, size, firmware), kCdOk);
    EXPECT_STREQ(firmware, "");
    volumes.clear();
    EXPECT_EQ(source->volumes(volumes), kCdOk);
    EXPECT_TRUE(volumes.empty());
    // A real failure is reported with its code.
    fake->readFailures["batterylevel"] = GP_ERROR_IO;
    size = 4;
    EXPECT_EQ(source->propertyData(kCdPropertyPowerState, size, power), test::withDetail(-GP_ERROR_IO, kCdCameraError));
}

// Positions count from 0 in steps of the widget's own range. For range 2 to 20 by 2 the highest
// position is (20 - 2) / 2 = 9, and position 3 writes 2 + 3 * 2 = 8. A step of 0 is taken as 1, so
// 0 to 5 gives 5. With choices the position is an index, so four of them end at 3 and position 2
// writes "Tele".
TEST_F(Driver, ZoomRangesMapToListPositions) {
    struct Case {
        const char* what;
        bool present;
        WidgetInfo widget;
        CdResult maxResult;
        uint32_t maxPosition;
        uint32_t setTo;
        std::string written;
    };
    WidgetInfo radio;
    radio.kind = WidgetKind::Radio;
    radio.choices = {"Wide", "Mid", "Tele", "Tele+"};
    const Case cases[] = {
        {"compact range", true, range(0, 10, 1), kCdOk, 10, 4, "zoom=4"},
        {"range with offset and step", true, range(2, 20, 2), kCdOk, 9, 3, "zoom=8"},
        {"range without step", true, range(0, 5, 0), kCdOk, 5, 5, "zoom=5"},
        {"choices", true, radio, kCdOk, 3, 2, "zoom=Tele"},
        {"fixed placeholder range", true, range(0, 1000, 1), kCdNotSupported, 0, 0, ""},
        {"single position", true, range(3, 3, 1), kCdNotSupported, 0, 0, ""},
        {"no zoom widget", false, {}, kCdNotSupported, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        if (c.present) fake->setWidget("zoom", c.widget);
        ASSERT_EQ(open(), kCdOk);
        // Starts at 99, which none of the cases expects, so a maximum the driver failed to fill in
        // would show.
        uint32_t optical = 99, maxPosition = 99;
        EXPECT_EQ(source->maximumZoom(optical, maxPosition), c.maxResult);
        if (c.maxResult == kCdOk) {
            EXPECT_EQ(maxPosition, c.maxPosition);
            EXPECT_EQ(source->setZoom(c.setTo), kCdBadState);  // only inside release control
            ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
            // One past the maximum is refused before anything reaches the camera; the single write
            // checked below confirms it.
            EXPECT_EQ(source->setZoom(c.maxPosition + 1), kCdInvalidParameter);
            EXPECT_EQ(source->setZoom(c.setTo), kCdOk);
            EXPECT_EQ(fake->writes(), std::vector<std::string>{c.written});
        } else {
            // Release control is entered here too, so the refusal that follows comes from the
            // missing zoom and not from the wrong state.
            ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
            EXPECT_EQ(source->setZoom(0), kCdNotSupported);
            // A refused zoom must leave the camera untouched, also where a zoom widget exists but
            // its range is not usable.
            EXPECT_TRUE(fake->writes().empty());
        }
        source->close();
        source.reset();
    }
}

TEST_F(Driver, OlderCompactsSwitchToRemoteCaptureForReleaseControlAndBack) {
    fake->setWidget("capture", toggle());
    fake->setWidget("viewfinder", toggle());
    ASSERT_EQ(open(), kCdOk);
    ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
    ASSERT_EQ(source->exitReleaseControl(), kCdOk);
    // Entering a second time must write capture=1 again, and it leaves release control active for
    // the close below to undo.
    ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
    source->close();  // ends live view (mirror down), leaves remote capture, then the session
    EXPECT_EQ(fake->writes(),
              (std::vector<std::string>{"capture=1", "capture=0", "capture=1", "viewfinder=0", "capture=0"}));
    // The writes have to come before the session ends, so the close must be the last call in the
    // log.
    EXPECT_EQ(fake->calls().back(), "close reachable");

    // Other bodies only track the state.
    SetUp();
    ASSERT_EQ(open(), kCdOk);
    ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);
    ASSERT_EQ(source->exitReleaseControl(), kCdOk);
    EXPECT_TRUE(fake->writes().empty());
}

// The first control the camera has decides the sequence: autofocusdrive is ended through
// cancelautofocus if that exists, while autofocus and focuslock are set to 1 and back to 0.
// Release control is never entered here, so autofocus must work without it.
TEST_F(Driver, AutofocusUsesTheFamilysControlAndWaitsForTheCameraToSettle) {
    struct Case {
        std::vector<std::string> widgets;
        std::vector<std::string> writes;
        CdResult expected;
    };
    const Case cases[] = {
        {{"autofocusdrive", "cancelautofocus"}, {"autofocusdrive=1", "cancelautofocus=1"}, kCdOk},
        {{"autofocusdrive"}, {"autofocusdrive=1"}, kCdOk},
        {{"autofocus"}, {"autofocus=1", "autofocus=0"}, kCdOk},
        {{"focuslock"}, {"focuslock=1", "focuslock=0"}, kCdOk},
        {{}, {}, kCdNotSupported},
    };
    for (const Case& c : cases) {
        SetUp();
        for (const std::string& name : c.widgets) fake->setWidget(name, toggle());
        fake->noisyEvents = 3;
        ASSERT_EQ(open(), kCdOk);
        EXPECT_EQ(source->autoFunctions(kCdAutoExposureFocus), c.expected);
        EXPECT_EQ(fake->writes(), c.writes);
        auto calls = fake->calls();
        int looks = static_cast<int>(std::count(calls.begin(), calls.end(), "event"));
        // With no control to drive there is nothing to wait for, so no event look is made at all.
        EXPECT_EQ(looks, c.writes.empty() ? 0 : 4);  // three events, then the quiet spell
        source->close();
        source.reset();
    }

    // A camera that never goes quiet is waited for only so long.
    SetUp();
    fake->setWidget("autofocusdrive", toggle());
    // Far more events than the driver will look at, so only its own limit can end the wait.
    fake->noisyEvents = 1'000'000;
    ASSERT_EQ(open(), kCdOk);
    EXPECT_EQ(source->autoFunctions(kCdAutoExposureFocus), kCdOk);
    auto calls = fake->calls();
    // The wait gives up after 50 looks, and the autofocus still counts as done.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "event"), 50);
}

TEST_F(Driver, BusyAnswersAreRetriedThenReportedWithTheirCode) {
    fake->setWidget("autofocusdrive", toggle());
    fake->setWidget("zoom", range(0, 7, 1));
    ASSERT_EQ(open(), kCdOk);
    ASSERT_EQ(source->enterReleaseControl(nullptr, 0), kCdOk);

    fake->writeResults["zoom"] = {GP_ERROR_CAMERA_BUSY, GP_ERROR_CAMERA_BUSY};
    EXPECT_EQ(source->setZoom(2), kCdOk);
    // The fake logs refused attempts as well: two busy answers and the one that succeeded.
    EXPECT_EQ(fake->writes().size(), 3u);

    // Twenty must be more than the driver's tries. Were the queue to run out, the fake would
    // answer GP_OK and the call would succeed.
    fake->writeResults["autofocusdrive"] = std::deque<int>(20, GP_ERROR_CAMERA_BUSY);
    CdResult result = source->autoFunctions(kCdAutoExposureFocus);
    EXPECT_EQ(result, test::withDetail(-GP_ERROR_CAMERA_BUSY, kCdBusy));
    // The busy code -110 becomes 0x6E in the upper half, above the layer's own busy error 6.
    EXPECT_EQ(cameraErrorText(result).find("0x006E0006") != std::string::npos, true);
    // A camera that stays busy is still connected, so giving up on the call must not mark it as
    // lost.
    EXPECT_FALSE(source->lost());
}

}  // namespace
}  // namespace vistrel::test
