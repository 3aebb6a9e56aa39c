#pragma once

#include "camera/CameraControls.h"

#include <QDialog>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class QGridLayout;
class QLabel;
class QWidget;

namespace vistrel {

// Camera > Camera Controls...: the connected camera's controls as it presents them (a list of
// choices, a number box for a range, a check box for a switch, a plain text for a value it only
// shows), in a window that stays open beside the main window. A change goes to the camera at
// once; the control then shows what the camera reports back, and a refused or rounded value is
// told through `report` (the main window's status bar). A camera without controls, or none
// connected, shows one line saying so.
//
// GUI thread only. A change goes to the camera on a thread of the window's own, since a camera
// may take seconds to walk a dial there; its answer comes back queued, and a change made
// meanwhile follows it. The thread never waits for the GUI thread.
class CameraControlsWindow : public QDialog {
    Q_OBJECT
public:
    using Report = std::function<void(const std::string& text)>;

    explicit CameraControlsWindow(Report report, QWidget* parent = nullptr);
    ~CameraControlsWindow() override;

    // Shows the controls of the camera open as `source` (0: none connected), read afresh.
    void showCamera(CdHandle source);
    // Places the window to the right of `mainWindow`, or to its left where the screen ends.
    void placeBeside(const QWidget& mainWindow);

    // Tests: the editor of control `name`, or null.
    QWidget* editor(const std::string& name) const;
    // Tests: changes control `name` as the user would (a choice's text, a number, "0" or "1").
    void change(const std::string& name, const std::string& value);
    // Tests: the line telling the camera's last refusal or rounding.
    QString answer() const;
    // Tests: a change is on its way to the camera.
    bool changing() const { return sending_; }

private:
    void rebuild();
    void addRow(int row, const CdControl& control);
    QWidget* makeEditor(const CdControl& control);
    void showValue(QWidget* editor, const CdControl& control);
    struct Answer {
        CameraControls::SetReport set;
        CdResult listed = kCdOk;
        std::vector<CdControl> controls;
    };
    void send(const std::string& name, const std::string& value);
    void answered(CdHandle source, const std::string& name, const std::string& value, const Answer& answer);
    void report(const std::string& name, const std::string& value, const CameraControls::SetReport& set);
    void showControls(std::vector<CdControl> now);
    QString labelOf(const CdControl& control) const;

    Report report_;
    CdHandle source_ = 0;
    std::vector<CdControl> controls_;
    std::map<std::string, QWidget*> editors_;
    QWidget* page_ = nullptr;  // the rows, made anew when the camera's list changes its shape
    QGridLayout* grid_ = nullptr;
    QLabel* answer_ = nullptr;  // the camera's last refusal or rounding
    std::thread worker_;        // the change on its way; joined before the next one and on closing
    bool sending_ = false;
    std::optional<std::pair<std::string, std::string>> pending_;  // the change made meanwhile
};

}  // namespace vistrel
