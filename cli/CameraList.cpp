/*
 * Starts the camera SDK, lists its devices and turns what the user typed into one device record.
 * find() searches the list load() filled, from the strictest reading of the text to the loosest,
 * and returns copies, so a result outlives the list.
 */
#include "cli/CameraList.h"

#include <strings.h>
#include <charconv>
#include <cstdio>

#include "camera/CameraErrorReport.h"
#include "camera/DeviceList.h"
#include "camera/sdk/CameraSdk.h"

namespace vistrel::cli {

bool CameraList::load() {
    CdVersion version;
    const CdResult started = CDStartSDK(&version, 0);
    if (!cdSucceeded(started)) {
        std::fprintf(stderr, "vistrel: the camera library did not start: %s\n", cameraErrorText(started).c_str());
        return false;
    }
    const uint32_t listed = enumerateDevices(cameras_);
    if (listed != 0) {
        std::fprintf(stderr, "vistrel: the cameras could not be listed: %s\n", cameraErrorText(listed).c_str());
        return false;
    }
    return true;
}

std::optional<DeviceRecord> CameraList::find(const std::optional<std::string>& wanted, std::string* problem) const {
    if (!wanted) {
        // Written ahead of the test, so the text is set even when a camera is returned; the result
        // alone tells success.
        if (problem) *problem = "no camera is connected";
        if (cameras_.empty()) return std::nullopt;
        return cameras_.front();
    }
    if (problem) *problem = "no camera matches \"" + *wanted + "\" (see vistrel --list-cameras)";
    for (const DeviceRecord& camera : cameras_)
        if (camera.name() == *wanted) return camera;

    const DeviceRecord* caseless = nullptr;
    int matches = 0;
    for (const DeviceRecord& camera : cameras_)
        if (::strcasecmp(camera.name().c_str(), wanted->c_str()) == 0) {
            caseless = &camera;
            ++matches;
        }
    // Names that differ only in case are ambiguous here, so none is taken and the search goes on.
    if (matches == 1) return *caseless;

    size_t place = 0;
    const char* last = wanted->data() + wanted->size();
    const auto [end, error] = std::from_chars(wanted->data(), last, place);
    // The whole text must be a number: with three cameras "2" picks the second, while "2x", "0"
    // and "4" fall through.
    if (!wanted->empty() && end == last && error == std::errc() && place >= 1 && place <= cameras_.size())
        return cameras_[place - 1];

    DeviceRecord network;
    const CdResult described = CDDescribeNetworkDevice(wanted->c_str(), &network);
    if (cdSucceeded(described)) return network;
    // Other failures keep the earlier no-match text.
    if ((described & 0xFFFFu) == kCdInvalidParameter && problem)
        *problem = "\"" + *wanted + "\" is not a network camera address (ptpip:A.B.C.D[:PORT[:PORT]], in numbers)";
    return std::nullopt;
}

}  // namespace vistrel::cli
