#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {

enum class MessageIcon { None, Information, Error };

// The two parts of the status bar.
enum class StatusPart {
    Viewfinder,  // the viewfinder's rate (the encoder library's build before the first picture)
    Activity,    // the camera's name, the recording's elapsed time and its summary, start-up notes
};

// Why the core asks the window to disconnect the camera.
enum class DisconnectReason {
    CameraGone,  // the camera reported that it went away (unplugged, switched off)
};

// One bar of the frame-size graph in the graph control's pixel coordinates.
struct GraphBar {
    int x0, x1;  // from x0 up to, not including, x1
    int y0, y1;  // from y0 down to, not including, y1
    bool keyFrame;
};

// What the core tells the main window, in the core's own terms; the window decides which of
// its controls and menus show it. The Qt main dialog implements it; tests, benchmarks and the
// command line have their own. Unless a call says otherwise it may come from any thread and
// never waits for the GUI thread.
class MainView {
public:
    virtual ~MainView() = default;

    virtual void setStatusText(StatusPart part, const std::string& text) = 0;

    // A modal message box owned by the main window; returns when the user has dismissed it.
    // From a worker thread this waits for the GUI thread, as the error boxes are meant to.
    virtual void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;

    // A camera is open: Disconnect, Start and AE/AF become available and the camera's name is
    // shown. zoomPositions > 0 offers the zoom choices 0..zoomPositions-1 (position 0 chosen);
    // 0 leaves the zoom choice unavailable (the camera reports no zoom range).
    virtual void cameraConnected(const std::string& cameraName, int zoomPositions) = 0;
    // After cameraConnected, for a camera whose zoom positions are focal lengths: the length of
    // each position in tenths of a millimetre, for the zoom choices to show.
    virtual void showZoomFocalLengths(const std::vector<uint32_t>& tenthsOfMm) { (void)tenthsOfMm; }
    // No camera is open: Connect is available again; Disconnect, Start, AE/AF and zoom are not.
    virtual void cameraDisconnected() = 0;

    // The Start/Stop switch. Started: the start control offers Stop, Pause is available, and
    // Exit and the menus are not. Stopped: the other way round.
    virtual void recordingStarted() = 0;
    virtual void recordingStopped() = 0;

    // Asks the window to disconnect the camera on the GUI thread; it runs later, after the
    // caller has returned (the caller may be a camera thread that disconnect waits for).
    virtual void requestDisconnect(DisconnectReason reason) = 0;

    // Repaints the preview area from the preview bitmap (taken under the frame-store mutex).
    virtual void repaintPreview() = 0;
    // Repaints the whole window with the preview area erased to black.
    virtual void clearPreview() = 0;

    // Countdown dialog before a recording; GUI thread only. True when it ended with OK.
    virtual bool runCountdown() = 0;

    // The frame-size graph: its drawing area, its bars and the text of its scale.
    virtual void graphSize(int& width, int& height) = 0;
    virtual void drawSizeGraph(const std::vector<GraphBar>& bars) = 0;
    virtual void clearSizeGraph() = 0;  // back to the plain black rectangle
    virtual void setGraphScaleText(const std::string& text) = 0;
};

}  // namespace vistrel
