/*
 * Builds windows with made-up settings, cameras and addresses, lends each one to the caller's
 * callback and tears it down again. The table in entries() pairs a name with an opener; every
 * opener keeps its window as a local object, so the reference passed to the callback is good only
 * during that call. Openers usually end in shownAndLooked, while the camera selection queues its
 * look first and then enters the dialog's own loop. An opener returns false, without calling the
 * callback, when its preparations fail.
 */
#include "ui/DialogCatalog.h"

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "camera/sdk/CameraSdk.h"
#include "ui/AboutDialog.h"
#include "ui/CameraControlsWindow.h"
#include "ui/CaptureSettingsDialog.h"
#include "ui/CompressorChooser.h"
#include "ui/CountdownDialog.h"
#include "ui/DeviceDialog.h"
#include "ui/IntervalDialog.h"
#include "ui/MainDialog.h"
#include "ui/NetworkCameraDialog.h"
#include "ui/UiText.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

namespace vistrel::DialogCatalog {
namespace {

// Pending events are handled between show() and the look, so that work triggered by showing, such
// as a last refit of the texts, is finished before anything is measured.
void shownAndLooked(QWidget& window, const Look& look) {
    window.show();
    QApplication::processEvents();
    look(window);
    window.close();
}

// For dialogs that need no arguments. Each instantiation is an ordinary function, so its address
// fits the table's function pointer.
template <typename Dialog>
bool plain(const Look& look) {
    Dialog dialog;
    shownAndLooked(dialog, look);
    return true;
}

bool mainWindow(const Look& look) {
    // A profile and an output folder of its own: the window, once shown, repairs what it finds
    // unfinished in its output folder, and the user's recordings are none of its business here.
    const QTemporaryDir dir;
    // The folder is declared before the profile and window that use it, so it is destroyed after
    // them and takes its contents along.
    if (!dir.isValid()) return false;
    ProfileStore profile(dir.filePath("vistrel.ini").toStdString());
    // The fresh profile has no language entry yet; the current one is carried over before the
    // window gets the profile.
    profile.setString("Language", LanguageTable::currentLanguageFile());
    AppSettings settings;
    settings.output_folder = dir.path().toStdString();
    MainDialog window(settings, profile);
    if (!window.initialise()) return false;
    shownAndLooked(window, look);
    return true;
}

bool captureSettings(const Look& look) {
    AppSettings settings;
    CaptureSettingsDialog dialog(settings);
    shownAndLooked(dialog, look);
    return true;
}

bool countdown(const Look& look) {
    const AppSettings settings;
    CountdownDialog dialog(settings);
    shownAndLooked(dialog, look);
    return true;
}

bool cameraSelection(const Look& look) {
    // Two cameras, so that the dialog stays open to be looked at.
    DeviceDialog dialog(nullptr, [](std::vector<DeviceRecord>& cameras, uint32_t* count) {
        for (const char* name : {"Simulated camera", "PTP Compact S"}) {
            DeviceRecord record;
            record.deviceId = 1;
            record.setName(name);
            cameras.push_back(record);
        }
        *count = 2;
        return 0u;
    });
    // This must be queued before chooseDevice(), which returns only once the dialog is finished.
    // The zero timer fires inside the dialog's event loop, and reject() then ends that loop.
    // Capturing by reference works because both objects outlive the call.
    QTimer::singleShot(0, &dialog, [&] {
        look(dialog);
        dialog.reject();
    });
    dialog.chooseDevice();
    return true;
}

bool networkCamera(const Look& look) {
    // Kept addresses of the longest kind, in a profile of its own.
    const QTemporaryDir dir;
    if (!dir.isValid()) return false;
    ProfileStore profile(dir.filePath("vistrel.ini").toStdString());
    // Stored before the dialog is constructed on the same profile, so the address is already there
    // to be read.
    NetworkCameraDialog::remember(profile, "192.168.100.200:15740:15741");
    NetworkCameraDialog dialog(profile);
    shownAndLooked(dialog, look);
    return true;
}

// The simulated camera's controls, or the line a window without a camera shows.
bool cameraControls(const Look& look, bool withCamera) {
    CameraControlsWindow window([](const std::string&) {});
    // Zero stands for no camera: it is passed to showCamera() as it is and skipped when closing.
    CdHandle source = 0;
    if (withCamera) {
        const CdVersion version;
        CdHandle list = 0;
        DeviceRecord record, last;
        if (!cdSucceeded(CDStartSDK(&version, 0)) || !cdSucceeded(CDEnumDeviceReset(kCdDeviceKindCamera, &list)))
            return false;
        while (cdSucceeded(CDEnumDeviceNext(list, &record))) last = record;  // the simulated camera comes last
        // The chosen record was copied into `last`, so the list can go before the source is
        // opened.
        CDEnumDeviceRelease(list);
        if (!cdSucceeded(CDOpenSource(&last, &source))) return false;
    }
    window.showCamera(source);
    shownAndLooked(window, look);
    if (source != 0) CDCloseSource(source);
    return true;
}

bool compressorChooser(const Look& look) {
    CompressorChooser dialog(320, 240, 24, CompressorChoice{});
    shownAndLooked(dialog, look);
    return true;
}

bool messageBox(const Look& look, const char* textKey, const char* captionKey, QMessageBox::Icon icon) {
    // The constructor takes the caption before the text, the reverse of this function's
    // parameters.
    QMessageBox box(icon, uiText(captionKey), uiText(textKey), QMessageBox::Ok);
    shownAndLooked(box, look);
    return true;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. The lambdas capture nothing, which lets them convert to plain function pointers;
// their fixed arguments are written inside them.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> all{
        {"MainWindow", mainWindow},
        {"CaptureSettings", captureSettings},
        {"SetInterval", plain<IntervalDialog>},
        {"Countdown", countdown},
        {"CameraSelection", cameraSelection},
        {"NetworkCamera", networkCamera},
        {"About", plain<AboutDialog>},
        {"CompressorChooser", compressorChooser},
        {"CameraControls", [](const Look& look) { return cameraControls(look, true); }},
        {"CameraControlsNone", [](const Look& look) { return cameraControls(look, false); }},
        {"FormatHelpBox",
         [](const Look& look) { return messageBox(look, "FormatHelp", "FileFormat2", QMessageBox::Information); }},
        {"RecordingErrorBox",
         [](const Look& look) {
             return messageBox(look, "Encoder Error while starting encoding", "Error", QMessageBox::Critical);
         }},
    };
    return all;
}

}  // namespace vistrel::DialogCatalog
