/*
 * Carries out the GphotoCalls interface with libgphoto2: finding cameras, opening and closing
 * them, and then previews, settings, storage and events on an open one. Two kinds of state are
 * kept apart. One process-wide Library holds the driver and port lists behind a mutex, while each
 * open() builds an OpenCamera of its own and hands its address out as the GphotoCamera handle. The
 * per-camera calls turn that handle back into the OpenCamera and take no lock here, so a handle
 * must come from a successful open() and must not be used after close(). Results below GP_OK are
 * errors and are passed on as they are.
 */
#include "camera/sdk/gphoto/LibGphotoCalls.h"

#include <gphoto2/gphoto2.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "camera/sdk/gphoto/GphotoSharedState.h"
#include "camera/sdk/gphoto/NetworkAddress.h"
#include "camera/sdk/gphoto/NetworkReachability.h"

namespace vistrel {

namespace {

// The lists libgphoto2 loads from its driver folders, shared by every camera of the process.
struct Library {
    std::mutex mutex;
    bool loaded = false;
    // Kept after the first attempt, so a failed load is reported again to each later caller rather
    // than tried again.
    int loadResult = GP_OK;
    GPContext* context = nullptr;
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
    // The library's driver loading and settings are locked call by call (GphotoSharedState):
    // a camera's open and close need `mutex` only for the lists. Otherwise they hold it whole.
    bool sharedStateLocked = false;

    // Called under `mutex`.
    int load() {
        // Callers test the result only with `< GP_OK`, so it does not matter that this early
        // return may pass on a positive value where the first call gave GP_OK.
        if (loaded) return loadResult;
        loaded = true;
        // The library writes to a network camera's socket with plain write(): once the camera
        // has closed it, SIGPIPE would end the process. Failed writes report EPIPE instead.
        std::signal(SIGPIPE, SIG_IGN);
        context = gp_context_new();
        loadResult = gp_abilities_list_new(&abilities);
        // Each step runs only if the one before it succeeded, so after a failure `ports` may still
        // be null. That is why callers check load() before touching either list.
        if (loadResult >= GP_OK) loadResult = gp_abilities_list_load(abilities, context);
        if (loadResult >= GP_OK) loadResult = gp_port_info_list_new(&ports);
        if (loadResult >= GP_OK) loadResult = gp_port_info_list_load(ports);
        // Set before any camera can exist, since open() calls load() first. This lets close() read
        // the flag without holding `mutex`.
        sharedStateLocked = gphotoSharedStateCallsLocked() > 0;
        if (!sharedStateLocked)
            std::fprintf(stderr,
                         "vistrel: libgphoto2's driver loading is not locked call by call; "
                         "camera opens run one at a time\n");
        return loadResult < GP_OK ? loadResult : GP_OK;
    }
};

// The initialisation of a function's static is thread-safe, so two threads arriving together at
// first use still get the same Library.
Library& library() {
    static Library* instance = new Library;  // kept to the process's end: cameras may outlive statics
    return *instance;
}

// One open camera with the context and the reusable file its pictures land in.
struct OpenCamera {
    // Each pointer stays null until its step in open() succeeds, and release() relies on this to
    // undo a half-built camera.
    Camera* camera = nullptr;
    GPContext* context = nullptr;
    CameraFile* file = nullptr;
};

// How long a network camera's port may take to accept a connection before the camera counts as
// not there; within the driver's own limit for the whole open.
constexpr std::chrono::milliseconds kNetworkConnectLimit{3000};

// The handle is the OpenCamera's address as a number, so 0 becomes a null pointer. Only close()
// checks for that; the other methods dereference the result directly.
OpenCamera* asOpen(GphotoCamera camera) { return reinterpret_cast<OpenCamera*>(camera); }

// Extra (model, port) pairs for the test build's camera driver, which no autodetection can
// find: "model=port" entries separated by ';'.
void addTestCameras(std::vector<DetectedCamera>& found) {
#ifdef VISTREL_GPHOTO_TEST_LISTING
    const char* list = std::getenv("VISTREL_GPHOTO_TEST_CAMERAS");
    if (!list) return;
    std::string text = list;
    size_t start = 0;
    while (start < text.size()) {
        // For "A=usb:001,002;=x;B" this adds one pair, A with usb:001,002: the second entry has
        // its '=' at position 0 and the third has none. With no further ';' the end is the text's
        // length, so `start` moves past it and the loop stops.
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(start, end - start);
        size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0)
            found.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
        start = end + 1;
    }
#else
    (void)found;
#endif
}

class LibGphotoCalls : public GphotoCalls {
public:
    // Appends to `found` without clearing it. When detection fails, the test cameras are still
    // added before the error is returned.
    int autodetect(std::vector<DetectedCamera>& found) override {
        Library& lib = library();
        std::lock_guard lock(lib.mutex);
        if (int result = lib.load(); result < GP_OK) return result;
        // Without a USB device folder there is no USB camera to find, and the library's USB port
        // driver then leaks a small list for every model it asks about (about 160 kB a listing).
        struct stat folder;
        if (stat("/dev/bus/usb", &folder) != 0) {
            addTestCameras(found);
            return GP_OK;
        }
        CameraList* list = nullptr;
        int result = gp_list_new(&list);
        if (result < GP_OK) return result;
        // Against the lists loaded once: gp_camera_autodetect would load every driver again (a
        // few megabytes and a tenth of a second per listing, in the listing thread's arena).
        result = gp_abilities_list_detect(lib.abilities, lib.ports, list, lib.context);
        int count = result < GP_OK ? 0 : gp_list_count(list);
        for (int i = 0; i < count; ++i) {
            const char* model = nullptr;
            const char* port = nullptr;
            // An entry whose model or port cannot be read is skipped; the rest of the listing goes
            // on.
            if (gp_list_get_name(list, i, &model) < GP_OK || gp_list_get_value(list, i, &port) < GP_OK) continue;
            // A USB device by its bus and address; the bare "usb:" is the library's generic entry.
            if (model && port && std::strncmp(port, "usb:", 4) == 0 && port[4] != '\0') found.push_back({model, port});
        }
        gp_list_free(list);
        addTestCameras(found);
        return result < GP_OK ? result : GP_OK;
    }

    int abilities(const std::string& model, ModelAbilities& out) override {
        Library& lib = library();
        std::lock_guard lock(lib.mutex);
        if (int result = lib.load(); result < GP_OK) return result;
        CameraAbilities found;
        // `found` is not initialised, so it may be read only after lookup() has succeeded.
        int result = lookup(lib, model, found);
        if (result < GP_OK) return result;
        out.previewCapture = (found.operations & GP_OPERATION_CAPTURE_PREVIEW) != 0;
        // The id is a fixed-size array, so the copy stops at its end even if no terminator is
        // found.
        out.driverId = std::string(found.id, strnlen(found.id, sizeof found.id));
        return GP_OK;
    }

    int open(const std::string& model, const std::string& port, GphotoCamera& camera) override {
        // Set first, so every failing path leaves the caller with 0, a handle that close()
        // ignores.
        camera = 0;
        // Asked before the mutex is taken: a network camera that is not there can use up the whole
        // connection limit, and other listings and opens should not wait for it.
        if (NetworkAddress::isNetworkPort(port))
            if (int answer = networkCameraAnswers(port, kNetworkConnectLimit); answer < GP_OK) return answer;
        Library& lib = library();
        std::unique_lock lock(lib.mutex);  // the lists: a port path not listed yet is added to them
        if (int result = lib.load(); result < GP_OK) return result;
        CameraAbilities found;
        // Model and port are looked up before anything is allocated, so the returns up to here
        // have nothing to release.
        int result = lookup(lib, model, found);
        if (result < GP_OK) return result;
        int index = gp_port_info_list_lookup_path(lib.ports, port.c_str());
        if (index < GP_OK) return index;
        GPPortInfo info;
        if ((result = gp_port_info_list_get_info(lib.ports, index, &info)) < GP_OK) return result;

        auto* open = new OpenCamera;
        open->context = gp_context_new();
        // From here on errors are gathered in `result` instead of returned, so that every failure
        // goes through the single release() below.
        result = gp_camera_new(&open->camera);
        if (result >= GP_OK) result = gp_camera_set_abilities(open->camera, found);
        if (result >= GP_OK) result = gp_camera_set_port_info(open->camera, info);
        // The camera's own handshake, as long as the camera takes to answer, holds up nobody.
        if (lib.sharedStateLocked) lock.unlock();
        if (result >= GP_OK) result = gp_camera_init(open->camera, open->context);
        if (result >= GP_OK) result = gp_file_new(&open->file);
        if (result < GP_OK) {
            release(open);
            return result;
        }
        camera = reinterpret_cast<GphotoCamera>(open);
        return GP_OK;
    }

    // `reachable` decides only whether the camera is told goodbye through gp_camera_exit; the
    // memory is released either way. The handle is invalid afterwards.
    void close(GphotoCamera camera, bool reachable) override {
        OpenCamera* open = asOpen(camera);
        if (!open) return;
        Library& lib = library();
        // Deferred, so that the mutex is taken only when the library needs whole closes kept apart
        // from opens. Once taken, it covers both the exit and the release.
        std::unique_lock lock(lib.mutex, std::defer_lock);
        if (!lib.sharedStateLocked) lock.lock();
        if (reachable) gp_camera_exit(open->camera, open->context);
        release(open);
    }

    // The picture is not copied: `picture.data` points into the camera's reusable file. It stays
    // valid until the next capturePreview() or close() on the same camera, so the caller must
    // finish with it or copy it before then.
    int capturePreview(GphotoCamera camera, PreviewPicture& picture) override {
        OpenCamera* open = asOpen(camera);
        picture = {};
        // Drops the previous picture from the file before the new one is written into it.
        gp_file_clean(open->file);
        int result = gp_camera_capture_preview(open->camera, open->file, open->context);
        if (result < GP_OK) return result;
        const char* mime = nullptr;
        // A missing MIME type is no error; the field just stays at its default.
        if (gp_file_get_mime_type(open->file, &mime) >= GP_OK && mime) picture.mimeType = mime;
        const char* data = nullptr;
        unsigned long size = 0;
        if ((result = gp_file_get_data_and_size(open->file, &data, &size)) < GP_OK) return result;
        picture.data = reinterpret_cast<const uint8_t*>(data);
        picture.size = data ? size : 0;
        return GP_OK;
    }

    int readWidget(GphotoCamera camera, const std::string& name, WidgetInfo& info) override {
        OpenCamera* open = asOpen(camera);
        CameraWidget* widget = nullptr;
        int result = gp_camera_get_single_config(open->camera, name.c_str(), &widget, open->context);
        if (result < GP_OK) return result;
        // Reset before describe(), which appends to the choices and would otherwise add them to
        // those of an earlier read. If the fetch above fails, the caller's `info` is left
        // untouched.
        info = {};
        result = describe(widget, info);
        gp_widget_free(widget);
        return result;
    }

    int writeWidget(GphotoCamera camera, const std::string& name, const WidgetValue& value) override {
        OpenCamera* open = asOpen(camera);
        CameraWidget* widget = nullptr;
        int result = gp_camera_get_single_config(open->camera, name.c_str(), &widget, open->context);
        if (result < GP_OK) return result;
        // The setting is fetched first because its type decides how the value must be passed. The
        // value is changed in this local widget, and only gp_camera_set_single_config sends it to
        // the camera.
        result = assign(widget, value);
        if (result >= GP_OK) result = gp_camera_set_single_config(open->camera, name.c_str(), widget, open->context);
        gp_widget_free(widget);
        return result;
    }

    int listWidgets(GphotoCamera camera, std::vector<ListedWidget>& widgets) override {
        OpenCamera* open = asOpen(camera);
        widgets.clear();
        CameraWidget* root = nullptr;
        int result = gp_camera_get_config(open->camera, &root, open->context);
        if (result < GP_OK) return result;
        collect(root, widgets);
        // Frees the whole tree, children included, so collect() must copy what it keeps.
        gp_widget_free(root);
        return GP_OK;
    }

    // Appends to `volumes`, unlike listWidgets(), which clears its list first.
    int storage(GphotoCamera camera, std::vector<StorageInfo>& volumes) override {
        OpenCamera* open = asOpen(camera);
        CameraStorageInformation* infos = nullptr;
        int count = 0;
        int result = gp_camera_get_storageinfo(open->camera, &infos, &count, open->context);
        if (result < GP_OK) return result;
        for (int i = 0; i < count; ++i) {
            const CameraStorageInformation& s = infos[i];
            StorageInfo volume;
            // `fields` tells which members the camera filled in; the others are not read, so the
            // volume keeps its defaults for them.
            if (s.fields & GP_STORAGEINFO_LABEL) volume.label = std::string(s.label, strnlen(s.label, sizeof s.label));
            volume.knownType = (s.fields & GP_STORAGEINFO_STORAGETYPE) && s.type != GP_STORAGEINFO_ST_UNKNOWN;
            if (s.fields & GP_STORAGEINFO_MAXCAPACITY) volume.capacityKBytes = s.capacitykbytes;
            if (s.fields & GP_STORAGEINFO_FREESPACEKBYTES) volume.freeKBytes = s.freekbytes;
            volumes.push_back(volume);
        }
        // The array is allocated by the library with malloc and belongs to the caller.
        std::free(infos);
        return GP_OK;
    }

    int waitForEvent(GphotoCamera camera, int milliseconds, bool& quiet) override {
        OpenCamera* open = asOpen(camera);
        // Starts as something other than a timeout, so a call that fails without setting a type is
        // not taken for a quiet camera.
        CameraEventType type = GP_EVENT_UNKNOWN;
        void* data = nullptr;
        int result = gp_camera_wait_for_event(open->camera, milliseconds, &type, &data, open->context);
        // Some events carry allocated data that the caller must free; for the others the pointer
        // stays null, which free() accepts.
        std::free(data);
        quiet = type == GP_EVENT_TIMEOUT;
        return result;
    }

    bool deviceNodePresent(const std::string& port) override {
        unsigned bus = 0, device = 0;
        // Ports that do not name a bus and device, such as network ones, have no node to look for
        // and count as present. "usb:001,004" gives 1 and 4, and so the path /dev/bus/usb/001/004.
        if (std::sscanf(port.c_str(), "usb:%u,%u", &bus, &device) != 2) return true;
        struct stat info;
        if (stat("/dev/bus/usb", &info) != 0) return true;  // no device folder to look into
        char node[48];
        std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", bus, device);
        return stat(node, &info) == 0;
    }

    void sleepMilliseconds(int milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }

private:
    // Reads the shared list, so the caller must hold the library's mutex and have checked load().
    // A negative index is the library's error code and is returned as such.
    static int lookup(Library& lib, const std::string& model, CameraAbilities& found) {
        int index = gp_abilities_list_lookup_model(lib.abilities, model.c_str());
        if (index < GP_OK) return index;
        return gp_abilities_list_get_abilities(lib.abilities, index, &found);
    }

    // Also used for cameras whose open() failed part-way, hence the null checks. It never calls
    // gp_camera_exit itself; close() does that beforehand.
    static void release(OpenCamera* open) {
        if (open->file) gp_file_unref(open->file);
        if (open->camera) gp_camera_unref(open->camera);
        if (open->context) gp_context_unref(open->context);
        delete open;
    }

    // The settings under `widget`, sections walked into.
    static void collect(CameraWidget* widget, std::vector<ListedWidget>& widgets) {
        CameraWidgetType type;
        if (gp_widget_get_type(widget, &type) < GP_OK) return;
        if (type == GP_WIDGET_WINDOW || type == GP_WIDGET_SECTION) {
            const int count = gp_widget_count_children(widget);
            for (int i = 0; i < count; ++i) {
                CameraWidget* child = nullptr;
                // The child still belongs to its parent, so it is not freed here.
                if (gp_widget_get_child(widget, i, &child) >= GP_OK && child) collect(child, widgets);
            }
            return;
        }
        ListedWidget listed;
        const char* text = nullptr;
        // `text` is reused for both strings, which is fine because each is copied at once.
        if (gp_widget_get_name(widget, &text) >= GP_OK && text) listed.name = text;
        if (gp_widget_get_label(widget, &text) >= GP_OK && text) listed.label = text;
        int readOnly = 0;
        listed.readOnly = gp_widget_get_readonly(widget, &readOnly) >= GP_OK && readOnly != 0;
        // A setting without a name could not be read or written later, since those calls go by
        // name. One that cannot be described is left out without failing the listing.
        if (listed.name.empty() || describe(widget, listed.info) < GP_OK) return;
        widgets.push_back(std::move(listed));
    }

    // Fills `info` by the widget's type. An unreadable current value leaves its default in place;
    // only an unreadable type or range counts as failure.
    static int describe(CameraWidget* widget, WidgetInfo& info) {
        CameraWidgetType type;
        int result = gp_widget_get_type(widget, &type);
        if (result < GP_OK) return result;
        switch (type) {
            case GP_WIDGET_RANGE: {
                info.kind = WidgetKind::Range;
                float value = 0;
                // The library writes through an untyped pointer, so the variable must match the
                // widget: float for a range, int for a toggle, const char* for choices and text.
                if (gp_widget_get_value(widget, &value) >= GP_OK) info.value = value;
                return gp_widget_get_range(widget, &info.min, &info.max, &info.step);
            }
            case GP_WIDGET_TOGGLE: {
                info.kind = WidgetKind::Toggle;
                int on = 0;
                if (gp_widget_get_value(widget, &on) >= GP_OK) info.text = on ? "1" : "0";
                return GP_OK;
            }
            case GP_WIDGET_RADIO:
            case GP_WIDGET_MENU: {
                info.kind = WidgetKind::Radio;
                int count = gp_widget_count_choices(widget);
                for (int i = 0; i < count; ++i) {
                    const char* choice = nullptr;
                    if (gp_widget_get_choice(widget, i, &choice) >= GP_OK && choice) info.choices.push_back(choice);
                }
                const char* current = nullptr;
                if (gp_widget_get_value(widget, &current) >= GP_OK && current) info.text = current;
                return GP_OK;
            }
            case GP_WIDGET_TEXT: {
                info.kind = WidgetKind::Text;
                const char* text = nullptr;
                if (gp_widget_get_value(widget, &text) >= GP_OK && text) info.text = text;
                return GP_OK;
            }
            // Types without a mapping are still listed, with a kind but no value; assign() refuses
            // to write them.
            default:
                info.kind = WidgetKind::Other;
                return GP_OK;
        }
    }

    // Counterpart of describe(): ranges and toggles take `value.number`, choices and text take
    // `value.text`. Toggles are reduced to 0 or 1, so a number of 2 is written as 1.
    static int assign(CameraWidget* widget, const WidgetValue& value) {
        CameraWidgetType type;
        int result = gp_widget_get_type(widget, &type);
        if (result < GP_OK) return result;
        switch (type) {
            case GP_WIDGET_RANGE: {
                float number = static_cast<float>(value.number);
                return gp_widget_set_value(widget, &number);
            }
            case GP_WIDGET_TOGGLE: {
                int on = value.number != 0 ? 1 : 0;
                return gp_widget_set_value(widget, &on);
            }
            case GP_WIDGET_RADIO:
            case GP_WIDGET_MENU:
            case GP_WIDGET_TEXT:
                // A string is passed as the pointer itself, not by the address of a variable as
                // the numbers above are.
                return gp_widget_set_value(widget, value.text.c_str());
            default:
                return GP_ERROR_NOT_SUPPORTED;
        }
    }
};

}  // namespace

// LibGphotoCalls declares no fields of its own, so several instances work on the same process-wide
// Library.
std::shared_ptr<GphotoCalls> makeLibGphotoCalls() { return std::make_shared<LibGphotoCalls>(); }

}  // namespace vistrel
