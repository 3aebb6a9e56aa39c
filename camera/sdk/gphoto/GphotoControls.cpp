#include "camera/sdk/gphoto/GphotoControls.h"

#include <gphoto2/gphoto2-result.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vistrel {

namespace {

constexpr const char* kFocusDrive = "focus-drive";

// Our name for a setting, its label, and the widget names camera families give it, the
// preferred first.
struct KnownControl {
    const char* name;
    const char* label;
    std::vector<const char*> widgets;
};

const std::vector<KnownControl>& knownControls() {
    static const std::vector<KnownControl> table = {
        {"iso", "ISO speed", {"iso", "isospeed"}},
        {"aperture", "Aperture", {"aperture", "f-number"}},
        {"shutter", "Shutter speed", {"shutterspeed", "shutterspeed2", "exptime"}},
        {"exposure-compensation", "Exposure compensation", {"exposurecompensation", "exposurecompensation2"}},
        {"white-balance", "White balance", {"whitebalance"}},
        {"focus-mode", "Focus mode", {"focusmode", "focusmode2"}},
        {kFocusDrive, "Manual focus", {"manualfocusdrive", "manualfocus"}},
        {"battery", "Battery level", {"batterylevel"}},
    };
    return table;
}

// Raw PTP properties, listed again by their hexadecimal codes, and the widget that sends any
// operation to the camera: not settings for a user.
bool rawAccess(const std::string& widget) {
    const bool hexCode = widget.size() == 4 && std::all_of(widget.begin(), widget.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
    return hexCode || widget == "opcode";
}

// The driver's own business: live view, the zoom, autofocus and the shutter.
bool drivenByUs(const std::string& widget) {
    if (rawAccess(widget)) return true;
    static const char* const names[] = {"viewfinder",      "zoom",         "autofocus",        "autofocusdrive",
                                        "cancelautofocus", "capture",      "eosremoterelease", "movie",
                                        "liveviewsize",    "eosviewfinder"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) { return widget == name; });
}

const ListedWidget* widgetNamed(const std::vector<ListedWidget>& widgets, const std::string& name) {
    for (const ListedWidget& widget : widgets)
        if (widget.name == name) return &widget;
    return nullptr;
}

// The control a widget shows, under `name` and `label`.
CdControl controlOf(const ListedWidget& widget, const std::string& name, const std::string& labelKey,
                    const std::string& label) {
    CdControl control;
    control.name = name;
    control.labelKey = labelKey;
    control.label = label;
    const WidgetInfo& info = widget.info;
    switch (info.kind) {
        case WidgetKind::Radio:
            control.kind = CdControlKind::Choice;
            control.choices = info.choices;
            control.value = info.text;
            break;
        case WidgetKind::Range:
            control.kind = CdControlKind::Range;
            control.minimum = info.min;
            control.maximum = info.max;
            control.step = info.step;
            control.value = controlNumberText(info.value);
            break;
        case WidgetKind::Toggle:
            control.kind = CdControlKind::Toggle;
            control.value = info.text.empty() ? "0" : info.text;
            break;
        default:
            control.kind = CdControlKind::ReadOnly;
            control.value = info.text;
    }
    if (widget.readOnly) control.kind = CdControlKind::ReadOnly;
    return control;
}

// The widget behind control `name` among `widgets`, or null.
const ListedWidget* widgetFor(const std::vector<ListedWidget>& widgets, const std::string& name) {
    for (const KnownControl& known : knownControls()) {
        if (!sameControlName(known.name, name)) continue;
        for (const char* candidate : known.widgets)
            if (const ListedWidget* widget = widgetNamed(widgets, candidate)) return widget;
        return nullptr;
    }
    const ListedWidget* widget = widgetNamed(widgets, name);
    return widget && !drivenByUs(widget->name) ? widget : nullptr;
}

WidgetValue widgetValue(const CdControl& control, const std::string& value) {
    WidgetValue written;
    if (control.kind == CdControlKind::Range || control.kind == CdControlKind::Toggle)
        written.number = std::strtod(value.c_str(), nullptr);
    written.text = value;
    return written;
}

// Errors with which a camera turns a value down, as against losing the connection.
bool refusal(int gpResult) {
    return gpResult == GP_ERROR_BAD_PARAMETERS || gpResult == GP_ERROR_NOT_SUPPORTED || gpResult == GP_ERROR ||
           gpResult == GP_ERROR_CAMERA_ERROR;
}

}  // namespace

std::vector<CdControl> GphotoControls::fromWidgets(const std::vector<ListedWidget>& widgets) {
    std::vector<CdControl> controls;
    std::vector<const ListedWidget*> mapped;
    for (const KnownControl& known : knownControls()) {
        const ListedWidget* widget = widgetFor(widgets, known.name);
        if (!widget) continue;
        controls.push_back(controlOf(*widget, known.name, known.label, known.label));
        controls.back().momentary = std::string(known.name) == kFocusDrive;
        mapped.push_back(widget);
    }
    for (const ListedWidget& widget : widgets) {
        if (drivenByUs(widget.name) || widget.info.kind == WidgetKind::Other) continue;
        if (std::find(mapped.begin(), mapped.end(), &widget) != mapped.end()) continue;
        if (findControl(controls, widget.name)) continue;  // a widget named as one of ours is shown as ours
        controls.push_back(controlOf(widget, widget.name, "", widget.label.empty() ? widget.name : widget.label));
    }
    return controls;
}

int GphotoControls::list(GphotoCalls& calls, GphotoCamera camera, std::vector<CdControl>& controls) {
    std::vector<ListedWidget> widgets;
    const int result = calls.listWidgets(camera, widgets);
    controls = result < GP_OK ? std::vector<CdControl>{} : fromWidgets(widgets);
    return result == GP_ERROR_NOT_SUPPORTED ? GP_OK : result;  // a camera without a configuration has none
}

CdResult GphotoControls::set(GphotoCalls& calls, GphotoCamera camera, const std::string& name, const std::string& value,
                             CdControl& reported, int& gpResult) {
    std::vector<ListedWidget> widgets;
    if ((gpResult = calls.listWidgets(camera, widgets)) < GP_OK) return kCdCameraError;
    const ListedWidget* widget = widgetFor(widgets, name);
    if (!widget) return kCdNotSupported;
    std::vector<CdControl> controls = fromWidgets(widgets);
    const std::string canonical = findControl(controls, name)->name;
    reported = *findControl(controls, canonical);
    if (!controlAccepts(reported, value)) return kCdControlRefused;
    const std::string before = reported.value;

    const int written = calls.writeWidget(camera, widget->name, widgetValue(reported, value));
    if (written < GP_OK && !refusal(written)) {
        gpResult = written;
        return kCdCameraError;
    }
    // Read back: the camera's own value, and choices that may have changed with it.
    if ((gpResult = calls.listWidgets(camera, widgets)) < GP_OK) return kCdCameraError;
    controls = fromWidgets(widgets);
    if (const CdControl* after = findControl(controls, canonical)) reported = *after;
    // A camera that keeps its value without a word has refused the new one as well.
    const bool kept =
        reported.value == before && before != value && reported.kind != CdControlKind::Range && !reported.momentary;
    return written < GP_OK || kept ? kCdControlRefused : kCdOk;
}

}  // namespace vistrel
