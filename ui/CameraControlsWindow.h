#pragma once

#include "camera/CameraControls.h"

#include <QDialog>

#include <functional>
#include <map>
#include <string>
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
// GUI thread only: the camera calls are made from it, one at a time through the SDK layer.
class CameraControlsWindow : public QDialog {
    Q_OBJECT
public:
    using Report = std::function<void(const std::string& text)>;

    explicit CameraControlsWindow(Report report, QWidget* parent = nullptr);

    // Shows the controls of the camera open as `source` (0: none connected), read afresh.
    void showCamera(CdHandle source);
    // Places the window to the right of `mainWindow`, or to its left where the screen ends.
    void placeBeside(const QWidget& mainWindow);

    // Tests: the editor of control `name`, or null.
    QWidget* editor(const std::string& name) const;
    // Tests: changes control `name` as the user would (a choice's text, a number, "0" or "1").
    void change(const std::string& name, const std::string& value);

private:
    void rebuild();
    void addRow(int row, const CdControl& control);
    QWidget* makeEditor(const CdControl& control);
    void showValue(QWidget* editor, const CdControl& control);
    void send(const std::string& name, const std::string& value);
    void refresh();
    QString labelOf(const CdControl& control) const;

    Report report_;
    CdHandle source_ = 0;
    std::vector<CdControl> controls_;
    std::map<std::string, QWidget*> editors_;
    QWidget* page_ = nullptr;  // the rows, made anew when the camera's list changes its shape
    QGridLayout* grid_ = nullptr;
};

}  // namespace vistrel
