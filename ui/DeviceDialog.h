#pragma once

#include "camera/DeviceRecord.h"
#include "ui/DialogBuilder.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vistrel {

// Lets the user pick the camera to connect. Lists what the SDK finds, preselects the first,
// and hands the chosen camera's record back; with exactly one camera it accepts at once
// without showing itself.
class DeviceDialog : public QDialog {
    Q_OBJECT
public:
    // Fills `cameras` and the count the SDK reported; returns 0 or the failing SDK code.
    using Enumerator = std::function<uint32_t(std::vector<DeviceRecord>& cameras, uint32_t* reportedCount)>;
    // Shows the camera error report for a failing SDK code.
    using ErrorReporter = std::function<void(uint32_t code)>;

    // An empty `enumerate` uses the SDK's device list.
    explicit DeviceDialog(QWidget* parent = nullptr, Enumerator enumerate = {}, ErrorReporter reportError = {});

    // Runs the dialog modally and returns its result (QDialog::Accepted, QDialog::Rejected,
    // or 0 after an enumeration failure) with the selection, which is all zero unless OK
    // took a camera.
    std::pair<int, DeviceRecord> chooseDevice();

    const DeviceRecord& selection() const { return selection_; }
    DialogBuilder& builder() { return builder_; }

public slots:
    void accept() override;

private:
    // Fills the list; false when the enumeration failed and the dialog has ended.
    bool initialise(uint32_t& reportedCount);

    DialogBuilder builder_;
    Enumerator enumerate_;
    ErrorReporter reportError_;
    DeviceRecord selection_;
    std::vector<DeviceRecord> cameras_;  // list item i carries cameras_[i]
};

}  // namespace vistrel
