#pragma once

#include <QObject>

#include <atomic>
#include <memory>

#include "camera/ViewfinderAnalysis.h"

class QMenuBar;
class QWidget;

namespace vistrel {

class AppSettings;
class CameraConnection;
struct FrameStore;
class PreviewWidget;
class ViewfinderWindow;

// The View menu's behaviour: the large viewfinder window, full screen, and the focus and
// exposure aids, each kept in the settings. It owns the worker that makes the aids' pictures
// and decides which view shows them: the large window while it is open, else the main
// window's classic preview. The aids are drawn on those views only; the frame store's
// pictures, which recordings and streams take, are never touched. GUI thread unless a line
// says otherwise.
class ViewMenu : public QObject {
    Q_OBJECT
public:
    ViewMenu(QWidget* window, QMenuBar* bar, AppSettings& settings, FrameStore& frames, PreviewWidget* classic,
             CameraConnection& connection);
    ~ViewMenu() override;  // ends the worker before the views go

    // Shows the stored choices: checks and keys on the menu, the large window when it was open.
    void restore();
    // True when `command` is one of the View menu's; it has then been carried out.
    bool handleCommand(int command);
    // Any thread: the frame store holds a new picture.
    void pictureArrived();
    // The viewfinder stopped: the views go black.
    void showBlack();
    // Puts the current language's title on the large window.
    void applyTexts();

    ViewfinderWindow* largeWindow() const { return large_.get(); }
    AidChoices choices() const;

    // The peaking colours in the order of the Peaking Colour submenu, as 0xRRGGBB.
    static constexpr uint32_t kPeakingColours[] = {0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF};
    static constexpr int kZebraLevels = 7;  // 70% to 100% in steps of 5

private:
    void setLarge(bool open);
    void setFullScreen(bool on);
    void showChecks();
    // After every change: which view shows the aids, whether the camera's own picture is
    // wanted, and what the worker draws.
    void apply();
    void placeMagnifier(double x, double y);

    QWidget* window_;
    QMenuBar* bar_;
    AppSettings& settings_;
    FrameStore& frames_;
    PreviewWidget* classic_;
    CameraConnection& connection_;
    std::unique_ptr<ViewfinderWindow> large_;
    double magnifierX_ = 0.5;
    double magnifierY_ = 0.5;
    // The view showing the aids, read by the worker's thread; null while the classic preview
    // shows the plain picture.
    std::atomic<PreviewWidget*> host_{nullptr};
    // Set when the viewfinder stopped, until its next picture: the worker's pictures made
    // meanwhile from the last one are not shown.
    std::atomic<bool> stopped_{true};
    std::unique_ptr<ViewfinderAnalysis> analysis_;  // last: its thread ends first
};

}  // namespace vistrel
