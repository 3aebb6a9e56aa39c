/* A camera driver for libgphoto2 that the tests load through CAMLIBS: a live-view JPEG
 * source with a zoom range, autofocus and an unplug switch, opened on a "disk:" port whose
 * folder is its control panel:
 *   <folder>/unplugged    while it exists, every call answers "device gone" (-52)
 *   <folder>/actions.log  receives one line per setting the program made ("zoom=3")
 * Its live view is 640 x 424 until a "liveviewsize" choice sets 1024 x 680, as a body with
 * that choice does.
 * It names itself as the PTP driver so the program's live-view filter lets it through, as
 * it would a PTP camera with live view. */
#include <gphoto2/gphoto2-library.h>
#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>
#include <turbojpeg.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#define MODEL "Vistrel Test Camera"
#define ZOOM_MAX 9

/* The live-view sizes the "liveviewsize" choice offers, the first one at the start. */
static const struct {
    const char* name;
    int width, height;
} liveViewSizes[] = {{"640x424", 640, 424}, {"1024x680", 1024, 680}};
#define LARGEST_WIDTH 1024
#define LARGEST_HEIGHT 680

struct _CameraPrivateLibrary {
    char folder[1024];
    int zoom;
    int focused;
    int pendingEvents;
    int size; /* index into liveViewSizes */
    unsigned frame;
    unsigned char* rgb;
    tjhandle compressor;
};

int camera_id(CameraText* id) {
    strcpy(id->text, "PTP");
    return GP_OK;
}

int camera_abilities(CameraAbilitiesList* list) {
    CameraAbilities a;
    memset(&a, 0, sizeof a);
    strcpy(a.model, MODEL);
    a.status = GP_DRIVER_STATUS_TESTING;
    a.port = GP_PORT_DISK;
    a.operations = GP_OPERATION_CAPTURE_PREVIEW | GP_OPERATION_CONFIG;
    a.device_type = GP_DEVICE_STILL_CAMERA;
    return gp_abilities_list_append(list, a);
}

static int unplugged(Camera* camera) {
    char path[1100];
    struct stat info;
    snprintf(path, sizeof path, "%s/unplugged", camera->pl->folder);
    return stat(path, &info) == 0;
}

static void logAction(Camera* camera, const char* name, int value) {
    char path[1100];
    snprintf(path, sizeof path, "%s/actions.log", camera->pl->folder);
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s=%d\n", name, value);
    fclose(f);
}

/* A scene that moves: a bright square crossing the frame, drawn larger as the lens zooms
 * in, sharp-edged after an autofocus and soft before. */
static void render(CameraPrivateLibrary* pl) {
    const int width = liveViewSizes[pl->size].width, height = liveViewSizes[pl->size].height;
    int size = 40 + pl->zoom * 12;
    int x0 = (int)((pl->frame * 9) % (width - size));
    int y0 = (height - size) / 2;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = pl->rgb + (y * width + x) * 3;
            int inside = x >= x0 && x < x0 + size && y >= y0 && y < y0 + size;
            p[0] = inside ? 250 : (unsigned char)(x * 160 / width);
            p[1] = inside ? 220 : (unsigned char)(y * 160 / height);
            p[2] = inside ? (pl->focused ? 40 : 140) : 90;
        }
    ++pl->frame;
}

static int capturePreview(Camera* camera, CameraFile* file, GPContext* context) {
    (void)context;
    if (unplugged(camera)) return GP_ERROR_IO_USB_FIND;
    struct timespec pace = {0, 50 * 1000 * 1000}; /* about 20 pictures a second, as a body sends them */
    nanosleep(&pace, NULL);
    render(camera->pl);
    unsigned char* jpeg = NULL;
    unsigned long size = 0;
    const int width = liveViewSizes[camera->pl->size].width, height = liveViewSizes[camera->pl->size].height;
    if (tjCompress2(camera->pl->compressor, camera->pl->rgb, width, width * 3, height, TJPF_RGB, &jpeg, &size,
                    TJSAMP_420, 80, 0) != 0)
        return GP_ERROR;
    gp_file_set_mime_type(file, GP_MIME_JPEG);
    int result = gp_file_append(file, (const char*)jpeg, size);
    tjFree(jpeg);
    return result;
}

static int newWidget(CameraWidgetType type, const char* name, CameraWidget** widget) {
    int result = gp_widget_new(type, name, widget);
    if (result < GP_OK) return result;
    return gp_widget_set_name(*widget, name);
}

static int getSingleConfig(Camera* camera, const char* name, CameraWidget** widget, GPContext* context) {
    (void)context;
    if (unplugged(camera)) return GP_ERROR_IO_USB_FIND;
    CameraPrivateLibrary* pl = camera->pl;
    if (!strcmp(name, "zoom")) {
        float value = (float)pl->zoom;
        newWidget(GP_WIDGET_RANGE, name, widget);
        gp_widget_set_range(*widget, 0, ZOOM_MAX, 1);
        return gp_widget_set_value(*widget, &value);
    }
    if (!strcmp(name, "autofocusdrive") || !strcmp(name, "viewfinder")) {
        int off = 0;
        newWidget(GP_WIDGET_TOGGLE, name, widget);
        return gp_widget_set_value(*widget, &off);
    }
    if (!strcmp(name, "liveviewsize")) {
        newWidget(GP_WIDGET_RADIO, name, widget);
        for (size_t i = 0; i < sizeof liveViewSizes / sizeof liveViewSizes[0]; ++i)
            gp_widget_add_choice(*widget, liveViewSizes[i].name);
        return gp_widget_set_value(*widget, liveViewSizes[pl->size].name);
    }
    if (!strcmp(name, "batterylevel") || !strcmp(name, "deviceversion")) {
        newWidget(GP_WIDGET_TEXT, name, widget);
        return gp_widget_set_value(*widget, name[0] == 'b' ? "100%" : "Vistrel test camera 1.0");
    }
    return GP_ERROR_BAD_PARAMETERS;
}

static int setSingleConfig(Camera* camera, const char* name, CameraWidget* widget, GPContext* context) {
    (void)context;
    if (unplugged(camera)) return GP_ERROR_IO_USB_FIND;
    CameraPrivateLibrary* pl = camera->pl;
    if (!strcmp(name, "zoom")) {
        float value = 0;
        gp_widget_get_value(widget, &value);
        if (value < 0 || value > ZOOM_MAX) return GP_ERROR_BAD_PARAMETERS;
        pl->zoom = (int)value;
        pl->focused = 0;
        logAction(camera, name, pl->zoom);
        return GP_OK;
    }
    if (!strcmp(name, "liveviewsize")) {
        const char* value = NULL;
        gp_widget_get_value(widget, &value);
        for (size_t i = 0; value && i < sizeof liveViewSizes / sizeof liveViewSizes[0]; ++i)
            if (!strcmp(value, liveViewSizes[i].name)) {
                pl->size = (int)i;
                logAction(camera, name, liveViewSizes[i].width);
                return GP_OK;
            }
        return GP_ERROR_BAD_PARAMETERS;
    }
    if (!strcmp(name, "autofocusdrive") || !strcmp(name, "viewfinder")) {
        int value = 0;
        gp_widget_get_value(widget, &value);
        if (name[0] == 'a' && value) {
            pl->focused = 1;
            pl->pendingEvents = 2; /* the lens moves: a few events before it settles */
        }
        logAction(camera, name, value);
        return GP_OK;
    }
    return GP_ERROR_BAD_PARAMETERS;
}

static int waitForEvent(Camera* camera, int timeout, CameraEventType* type, void** data, GPContext* context) {
    (void)timeout;
    (void)context;
    if (unplugged(camera)) return GP_ERROR_IO_USB_FIND;
    *data = NULL;
    if (camera->pl->pendingEvents > 0) {
        --camera->pl->pendingEvents;
        *type = GP_EVENT_UNKNOWN;
        *data = strdup("focus moving");
    } else {
        *type = GP_EVENT_TIMEOUT;
    }
    return GP_OK;
}

static int cameraExit(Camera* camera, GPContext* context) {
    (void)context;
    if (!camera->pl) return GP_OK;
    logAction(camera, "exit", 1);
    tjDestroy(camera->pl->compressor);
    free(camera->pl->rgb);
    free(camera->pl);
    camera->pl = NULL;
    return GP_OK;
}

int camera_init(Camera* camera, GPContext* context) {
    (void)context;
    GPPortInfo info;
    char* path = NULL;
    if (gp_port_get_info(camera->port, &info) < GP_OK || gp_port_info_get_path(info, &path) < GP_OK || !path)
        return GP_ERROR_BAD_PARAMETERS;
    const char* folder = strchr(path, ':');
    folder = folder ? folder + 1 : path;
    camera->pl = calloc(1, sizeof *camera->pl);
    if (!camera->pl) return GP_ERROR_NO_MEMORY;
    snprintf(camera->pl->folder, sizeof camera->pl->folder, "%s", folder);
    if (unplugged(camera)) {
        free(camera->pl);
        camera->pl = NULL;
        return GP_ERROR_IO_USB_FIND;
    }
    camera->pl->rgb = malloc(LARGEST_WIDTH * LARGEST_HEIGHT * 3);
    camera->pl->compressor = tjInitCompress();
    camera->functions->capture_preview = capturePreview;
    camera->functions->get_single_config = getSingleConfig;
    camera->functions->set_single_config = setSingleConfig;
    camera->functions->wait_for_event = waitForEvent;
    camera->functions->exit = cameraExit;
    return GP_OK;
}
