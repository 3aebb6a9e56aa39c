/*
 * Runs DeviceDialog against a scripted camera enumeration and checks which record chooseDevice()
 * hands back. Several cameras, or none at all, open the dialog; a single reported camera ends it
 * at once, and a failed enumeration goes to the error reporter. FakeSdk supplies both callbacks
 * and must outlive the dialog, while run() queues the user's action before the blocking call. An
 * all-zero record stands for no selection throughout.
 */
#include "ui/DeviceDialog.h"

#include "app/LanguageTable.h"
#include "tests/camera/ResultCodes.h"
#include "tests/ui/TempLanguage.h"
#include "ui/ThemedButton.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include <cstring>

using vistrel::DeviceDialog;
using vistrel::DeviceRecord;

namespace {

DeviceRecord camera(uint32_t id, const char* name) {
    DeviceRecord r;
    r.deviceId = id;
    r.setName(name);
    // Derived from the id so that each record differs here too: ids 11, 22 and 33 give 33, 66 and
    // 99.
    r.driverData[0] = static_cast<uint8_t>(id * 3);  // opaque bytes must travel unchanged
    return r;
}

// Looks at the raw bytes of the record, so a leftover in the name or the driver data counts as
// much as one in the id.
bool allZero(const DeviceRecord& r) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (int i = 0; i < DeviceRecord::kSize; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// A scripted enumeration: the cameras it lists, the count it reports, the code it returns.
struct FakeSdk {
    std::vector<DeviceRecord> cameras;
    // Kept apart from cameras.size() so that a test can report a camera without listing its
    // record.
    uint32_t reported = 0;
    uint32_t code = 0;
    int calls = 0;
    std::vector<uint32_t> reportedErrors;

    DeviceDialog::Enumerator enumerator() {
        // The lambda holds a pointer to this object, so the tests declare the FakeSdk before the
        // dialog that uses it.
        return [this](std::vector<DeviceRecord>& out, uint32_t* count) {
            ++calls;
            // On failure neither the list nor the count is touched, so the dialog has only the
            // code to go by.
            if (code != 0) return code;
            out = cameras;
            if (count) *count = reported;
            // The return type is deduced, so this literal has to have the same type as code; a
            // plain 0 would be an int and would not compile.
            return 0u;
        };
    }
    DeviceDialog::ErrorReporter reporter() {
        return [this](uint32_t c) { reportedErrors.push_back(c); };
    }
};

// Runs chooseDevice and, should the dialog open, acts on it once it is showing.
std::pair<int, DeviceRecord> run(DeviceDialog& d, const std::function<void()>& onShown, bool* shown = nullptr) {
    // The timer can fire only inside an event loop, and chooseDevice() runs one only if it opens
    // the dialog. Otherwise the callback is not called, and flags such as opened keep their
    // initial value.
    QTimer::singleShot(0, &d, [&] {
        if (shown) *shown = d.isVisible();
        if (onShown) onShown();
        // Closes a dialog that the callback left open; without this chooseDevice() would not
        // return. Tests also use it as the cancel without a button.
        if (d.isVisible()) d.reject();
    });
    return d.chooseDevice();
}

}  // namespace

TEST(DeviceDialog, SeveralCamerasFirstPreselectedChoiceHandedBack) {
    FakeSdk sdk;
    sdk.cameras = {camera(11, "Compact A"), camera(22, "Compact B"), camera(33, "Simulated camera")};
    sdk.reported = 3;
    DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
    QComboBox* list = d.builder().comboBox(1019);

    bool shown = false;
    QStringList items;
    int preselected = -1;
    auto [result, record] = run(
        d,
        [&] {
            for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
            // Read before the selection is changed, so it shows what the dialog itself had chosen.
            preselected = list->currentIndex();
            list->setCurrentIndex(1);
            d.builder().button(1)->click();
        },
        &shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(items, (QStringList{"Compact A", "Compact B", "Simulated camera"}));
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(result, QDialog::Accepted);
    // Compares the complete record, including the driver byte (66 for the second camera), so a
    // record rebuilt from name and id alone would fail.
    EXPECT_EQ(std::memcmp(&record, &sdk.cameras[1], sizeof record), 0);
    EXPECT_TRUE(sdk.reportedErrors.empty());
}

TEST(DeviceDialog, CancelAndEscapeLeaveSelectionEmpty) {
    for (bool viaButton : {true, false}) {
        FakeSdk sdk;
        sdk.cameras = {camera(1, "A"), camera(2, "B")};
        sdk.reported = 2;
        DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
        auto [result, record] = run(d, [&] {
            // Moves to the second camera first, so that the empty record shows a real choice being
            // dropped.
            d.builder().comboBox(1019)->setCurrentIndex(1);
            // When viaButton is false nothing is clicked, and the reject() in run() ends the
            // dialog as Escape would.
            if (viaButton) d.builder().button(2)->click();
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_TRUE(allZero(record));
    }
}

TEST(DeviceDialog, ExactlyOneCameraAcceptedWithoutShowing) {
    FakeSdk sdk;
    sdk.cameras = {camera(7, "Only one")};
    sdk.reported = 1;
    DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
    bool opened = false;
    auto [result, record] = run(d, [&] { opened = opened || d.isVisible(); });
    EXPECT_FALSE(opened);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(std::memcmp(&record, &sdk.cameras[0], sizeof record), 0);
    EXPECT_EQ(record.name(), "Only one");
}

TEST(DeviceDialog, NoCameraShowsNoneAndOkGivesNothing) {
    FakeSdk sdk;
    DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
    QString item;
    auto [result, record] = run(d, [&] {
        QComboBox* list = d.builder().comboBox(1019);
        // ASSERT_EQ leaves only this lambda, not the test. run() then rejects the dialog, so the
        // Accepted check below fails as well.
        ASSERT_EQ(list->count(), 1);
        item = list->itemText(0);
        d.builder().button(1)->click();
    });
    EXPECT_EQ(item, "(None)");
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(allZero(record));
    EXPECT_TRUE(sdk.reportedErrors.empty());
}

// A camera whose record could not be fetched is missing from the list; with one reported but
// none fetched there is nothing to hand back.
TEST(DeviceDialog, ReportedCameraWithoutRecordGivesNothing) {
    FakeSdk sdk;
    sdk.reported = 1;
    DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
    // An empty callback is allowed. Had the dialog opened, run() would have rejected it, so
    // Accepted also shows that it did not.
    auto [result, record] = run(d, nullptr);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(allZero(record));
}

TEST(DeviceDialog, EnumerationFailureReportsAndEnds) {
    FakeSdk sdk;
    // Carries detail bits besides the base code; the reporter must receive the whole value, not
    // just the base code.
    const uint32_t fault = vistrel::test::withDetail(0x8000, vistrel::kCdCameraError);
    sdk.code = fault;
    DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
    bool opened = false;
    auto [result, record] = run(d, [&] { opened = opened || d.isVisible(); });
    EXPECT_FALSE(opened);
    // The same value as QDialog::Rejected.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(allZero(record));
    EXPECT_EQ(sdk.reportedErrors, (std::vector<uint32_t>{fault}));
}

TEST(DeviceDialog, TextsFromLanguageFile) {
    TempLanguage language("Communication setting=Verbindung\nCamera2=&Kamera:\nCancel=Abbrechen\n(None)=(Keine)\n");
    FakeSdk sdk;
    DeviceDialog d(nullptr, sdk.enumerator(), sdk.reporter());
    QString title, label, cancel, ok, none;
    // The callback only reads texts and clicks nothing, so run() closes the dialog. The result is
    // of no interest here.
    run(d, [&] {
        title = d.windowTitle();
        label = d.builder().label(1057)->text();
        cancel = d.builder().button(2)->text();
        ok = d.builder().button(1)->text();
        none = d.builder().comboBox(1019)->itemText(0);
    });
    EXPECT_EQ(title, "Verbindung");
    // The ampersand of the access key stays part of the label's text.
    EXPECT_EQ(label, "&Kamera:");
    EXPECT_EQ(cancel, "Abbrechen");
    // The language file has no entry for this button, so it keeps its built-in text.
    EXPECT_EQ(ok, "&OK");
    EXPECT_EQ(none, "(Keine)");
}
