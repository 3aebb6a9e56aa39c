/*
 * Lists the cameras the enumerator finds and returns the one the user takes. chooseDevice() drives
 * it: initialise() clears the previous selection and refills cameras_ and the list, then the
 * dialog runs, or is accepted unseen when one camera was reported. Each camera's list item carries
 * its index into cameras_, and accept() uses that index to copy the record into selection_.
 */
#include "ui/DeviceDialog.h"

#include "ui/UiText.h"

#include "app/LanguageTable.h"
#include "camera/DeviceList.h"
#include "ui/ThemedButton.h"

#include <QComboBox>
#include <QLabel>

namespace vistrel {

namespace {

constexpr int kCameraLabel = 1057;
constexpr int kCameraList = 1019;

}  // namespace

DeviceDialog::DeviceDialog(QWidget* parent, Enumerator enumerate, ErrorReporter reportError)
    : QDialog(parent), builder_(this, 130), enumerate_(std::move(enumerate)), reportError_(std::move(reportError)) {
    if (!enumerate_) {
        enumerate_ = [](std::vector<DeviceRecord>& cameras, uint32_t* reportedCount) {
            return enumerateDevices(cameras, reportedCount);
        };
    }
    connect(builder_.button(1), &QPushButton::clicked, this, &DeviceDialog::accept);
    connect(builder_.button(2), &QPushButton::clicked, this, &DeviceDialog::reject);
}

bool DeviceDialog::initialise(uint32_t& reportedCount) {
    setWindowTitle(uiText("Communication setting"));
    builder_.setControlText(kCameraLabel, uiText("Camera2"));
    builder_.setControlText(2, uiText("Cancel"));

    selection_.clear();
    cameras_.clear();
    QComboBox* list = builder_.comboBox(kCameraList);
    list->clear();

    reportedCount = 0;
    const uint32_t code = enumerate_(cameras_, &reportedCount);
    if (code != 0) {
        // Drops whatever a failing enumeration may have put in, so no record of it can be
        // selected.
        cameras_.clear();
        if (reportError_) reportError_(code);
        return false;
    }
    if (reportedCount == 0) {
        list->addItem(uiText("(None)"));  // carries no record
    } else {
        for (size_t i = 0; i < cameras_.size(); ++i)
            list->addItem(QString::fromStdString(cameras_[i].name()), static_cast<qulonglong>(i));
    }
    list->setCurrentIndex(0);
    return true;
}

std::pair<int, DeviceRecord> DeviceDialog::chooseDevice() {
    uint32_t reportedCount = 0;
    if (!initialise(reportedCount)) {
        // exec() has not run, so the result is set by hand; one left by an earlier run would
        // otherwise remain.
        setResult(0);
        return {0, selection_};
    }
    if (reportedCount == 1) {
        accept();  // the only camera: no choice to make
        return {result(), selection_};
    }
    const int dialogResult = exec();
    return {dialogResult, selection_};
}

void DeviceDialog::accept() {
    const QVariant data = builder_.comboBox(kCameraList)->currentData();
    bool ok = false;
    const qulonglong index = data.toULongLong(&ok);
    // The "(None)" item has no data, so OK on it leaves the selection as initialise() cleared it.
    if (data.isValid() && ok && index < cameras_.size()) selection_ = cameras_[index];
    QDialog::accept();
}

}  // namespace vistrel
