#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {

// The libgphoto2 calls the real-camera driver makes, as plain records. LibGphotoCalls makes
// them through the library; tests play tables of results through a fake. Every call returns
// libgphoto2's own result (0 or a negative GP_ERROR code).
//
// Thread rules: listing and opening may run on any thread; each open camera is used only by
// the one thread that opened it.

using GphotoCamera = uintptr_t;  // one opened camera; 0: none

struct DetectedCamera {
    std::string model;
    std::string port;  // e.g. "usb:001,005"
};

struct ModelAbilities {
    bool previewCapture = false;  // the driver lists a preview operation
    std::string driverId;         // "PTP" for libgphoto2's PTP driver
};

enum class WidgetKind { Other, Text, Range, Toggle, Radio };

struct WidgetInfo {
    WidgetKind kind = WidgetKind::Other;
    std::string text;                  // Text, Radio's current choice, Toggle's "0" or "1"
    float min = 0, max = 0, step = 0;  // Range
    float value = 0;                   // Range's current value
    std::vector<std::string> choices;  // Radio
};

// One widget of the camera's whole configuration, as a listing gives it.
struct ListedWidget {
    std::string name;   // the name single-config calls take ("iso", "f-number")
    std::string label;  // the library's label ("ISO Speed")
    bool readOnly = false;
    WidgetInfo info;
};

// What a write puts into a widget: a Range takes `number`, a Toggle `number` as 0 or 1, a
// Radio or Text widget `text`.
struct WidgetValue {
    double number = 0;
    std::string text;
};

struct StorageInfo {
    std::string label;
    bool knownType = false;  // the camera names the kind of medium
    uint64_t capacityKBytes = 0;
    uint64_t freeKBytes = 0;
};

// One live-view picture; `data` belongs to the camera's reusable file and stays valid until
// the next capture on that camera.
struct PreviewPicture {
    std::string mimeType;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

class GphotoCalls {
public:
    virtual ~GphotoCalls() = default;

    virtual int autodetect(std::vector<DetectedCamera>& found) = 0;
    virtual int abilities(const std::string& model, ModelAbilities& out) = 0;
    virtual int open(const std::string& model, const std::string& port, GphotoCamera& camera) = 0;
    // Ends the camera's session when `reachable` (a lost camera is only released), then frees it.
    virtual void close(GphotoCamera camera, bool reachable) = 0;
    virtual int capturePreview(GphotoCamera camera, PreviewPicture& picture) = 0;
    virtual int readWidget(GphotoCamera camera, const std::string& name, WidgetInfo& info) = 0;
    virtual int writeWidget(GphotoCamera camera, const std::string& name, const WidgetValue& value) = 0;
    // Every setting of the camera's configuration (sections left out), in the library's order.
    virtual int listWidgets(GphotoCamera camera, std::vector<ListedWidget>& widgets) {
        (void)camera;
        widgets.clear();
        return -6;  // GP_ERROR_NOT_SUPPORTED
    }
    virtual int storage(GphotoCamera camera, std::vector<StorageInfo>& volumes) = 0;
    // Waits up to `milliseconds` for one camera event; `quiet` tells that none came.
    virtual int waitForEvent(GphotoCamera camera, int milliseconds, bool& quiet) = 0;
    // False when the port names a USB device whose node has gone; true when it cannot tell.
    virtual bool deviceNodePresent(const std::string& port) = 0;
    virtual void sleepMilliseconds(int milliseconds) = 0;
};

}  // namespace vistrel
