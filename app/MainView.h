#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {

struct DeviceRecord;

enum class MessageIcon { None, Information, Error };

// One bar of the frame-size graph in the graph control's pixel coordinates.
struct GraphBar {
    int x0, x1;  // from x0 up to, not including, x1
    int y0, y1;  // from y0 down to, not including, y1
    bool keyFrame;
};

// What the core needs of the main window. The Qt main dialog implements it; tests use a fake.
// Unless a call says otherwise it may come from any thread and never waits for the GUI thread.
class MainView {
public:
    virtual ~MainView() = default;

    // Status bar: part 0 or 1.
    virtual void setStatusText(int part, const std::string& text) = 0;

    // A modal message box owned by the main window; returns when the user has dismissed it.
    // From a worker thread this waits for the GUI thread, as the error boxes are meant to.
    virtual void showMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;

    // Controls by their dialog id (ControlIds.h), menu commands by command number,
    // menu-bar titles by position.
    virtual void setControlEnabled(int controlId, bool enabled) = 0;
    virtual void setControlText(int controlId, const std::string& text) = 0;
    virtual void setMenuCommandEnabled(int command, bool enabled) = 0;
    virtual void setMenuTitleEnabled(int position, bool enabled) = 0;
    virtual void redrawMenuBar() = 0;

    // Repaints the preview area from the preview bitmap (taken under the frame-store mutex).
    virtual void repaintPreview() = 0;
    // Repaints the whole window with the preview area erased to black.
    virtual void clearPreview() = 0;
    // Posts a menu command to the GUI thread; it runs later, after the caller has returned.
    virtual void postCommand(int command) = 0;

    // Zoom list 1033: one item per position 0..count-1 showing position+1 bars; item 0 selected.
    virtual void fillZoomList(int count) = 0;
    virtual void clearZoomList() = 0;
    // Item data of the selected zoom item, -1 when nothing is selected. GUI thread only.
    virtual int selectedZoomPosition() = 0;

    // Camera selection dialog; GUI thread only. Returns the chosen record, all zero when none.
    virtual DeviceRecord chooseDevice() = 0;
    // Countdown dialog before a recording; GUI thread only. True when it ended with OK.
    virtual bool runCountdown() = 0;

    // Frame-size graph control 1035.
    virtual void graphSize(int& width, int& height) = 0;
    virtual void drawSizeGraph(const std::vector<GraphBar>& bars) = 0;
    virtual void clearSizeGraph() = 0;  // back to the plain black rectangle
};

}  // namespace vistrel
