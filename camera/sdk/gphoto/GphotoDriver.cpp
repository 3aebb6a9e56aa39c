/*
 * Turns the cameras libgphoto2 detects, and given network addresses, into device records, and
 * turns such a record back into a started camera source. The record itself carries what opening
 * needs, a port path and a model, so open() runs no detection of its own. Device ids and the state
 * passed between connections are kept per port in two maps that last as long as the driver object.
 */
#include "camera/sdk/gphoto/GphotoDriver.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "camera/sdk/gphoto/GphotoResult.h"
#include "camera/sdk/gphoto/GphotoSource.h"
#include "camera/sdk/gphoto/LibGphotoCalls.h"
#include "camera/sdk/gphoto/NetworkAddress.h"

namespace vistrel {

namespace {

constexpr uint32_t kGphotoIdBase = 0x47500000;  // "GP" and a running number
constexpr const char* kPtpDriverId = "PTP";
// libgphoto2's one model for every camera on a PTP/IP address.
constexpr const char* kNetworkModel = "PTP/IP Camera";

// The record's driver data: the port path, and for a network camera the library's model
// after it (the record's name then shows the address).
void storePort(DeviceRecord& record, const std::string& port, const std::string& model) {
    // No terminating zero is written, so the bytes after each text must already be zero and both
    // texts must fit. A port of 11 bytes such as "usb:001,005" fills bytes 0 to 10, byte 11 ends
    // it, and the model starts at byte 12.
    std::memcpy(record.driverData, port.data(), port.size());
    if (!model.empty()) std::memcpy(record.driverData + port.size() + 1, model.data(), model.size());
}

std::string storedText(const DeviceRecord& record, size_t offset) {
    // Also keeps the subtraction below from wrapping around when the offset lies past the end.
    if (offset >= sizeof record.driverData) return {};
    const auto* data = reinterpret_cast<const char*>(record.driverData) + offset;
    return std::string(data, strnlen(data, sizeof record.driverData - offset));
}

class GphotoDriver : public CameraDriver {
public:
    explicit GphotoDriver(std::shared_ptr<GphotoCalls> calls) : calls_(std::move(calls)) {}

    // Appends to `devices` without clearing it, and leaves it untouched when detection fails.
    CdResult listDevices(std::vector<DeviceRecord>& devices) override {
        std::vector<DetectedCamera> found;
        int result = calls_->autodetect(found);
        if (result < 0) return gphotoResult(result);
        for (const DetectedCamera& camera : found) {
            if (!offersLiveView(camera.model)) continue;
            // A port as long as the array is skipped too, since one byte must remain for the zero
            // that ends it.
            if (camera.port.size() >= sizeof(DeviceRecord::driverData)) continue;  // cannot be handed back whole
            DeviceRecord record;
            record.deviceId = idFor(camera.port);
            record.setName(camera.model);
            storePort(record, camera.port, "");
            devices.push_back(record);
        }
        return kCdOk;
    }

    CdResult open(const DeviceRecord& record, std::unique_ptr<CameraSource>& source) override {
        const std::string port = storedText(record, 0);
        // idFor() starts one above the base, so an id at or below it was not given out here.
        if (record.deviceId <= kGphotoIdBase || port.empty()) return kCdDeviceNotFound;
        std::string model = storedText(record, port.size() + 1);
        // A USB record stores no model because its name is the model; a network record's name has
        // the address in it and would not do.
        if (model.empty()) model = record.name();
        auto camera = std::make_unique<GphotoSource>(calls_, model, port, keptFor(port));
        CdResult result = camera->start();
        if (!cdSucceeded(result)) {
            // While the open is still pending, ownership goes to abandon() instead of the source
            // being closed and destroyed here.
            if (camera->openPending())
                GphotoSource::abandon(std::move(camera));
            else
                camera->close();
            return result;
        }
        source = std::move(camera);
        return kCdOk;
    }

    CdResult describeAddress(const std::string& address, DeviceRecord& record) override {
        if (!NetworkAddress::isNetworkPort(address)) return kCdNotSupported;
        const std::optional<std::string> port = NetworkAddress::portPath(address);
        if (!port) return kCdInvalidParameter;
        record.clear();
        record.deviceId = idFor(*port);
        // The port path must begin with the scheme, which is cut off for display only; the stored
        // port keeps it.
        record.setName(std::string(kNetworkModel) + " " + port->substr(std::strlen(NetworkAddress::kScheme)));
        storePort(record, *port, kNetworkModel);
        return kCdOk;
    }

private:
    bool offersLiveView(const std::string& model) {
        ModelAbilities abilities;
        return calls_->abilities(model, abilities) >= 0 && abilities.previewCapture &&
               abilities.driverId == kPtpDriverId;
    }

    // The same port keeps its id while the program runs, so a listing and the open that
    // follows it agree.
    uint32_t idFor(const std::string& port) {
        // The size is read before the insertion, so the first port gets 0x47500001 and the second
        // 0x47500002. A known port keeps its entry, and since entries are never removed no number
        // is given out twice.
        std::lock_guard lock(mutex_);
        auto [it, added] = ids_.try_emplace(port, kGphotoIdBase + static_cast<uint32_t>(ids_.size()) + 1);
        return it->second;
    }

    // What a camera's connections hand on to the next one at the same port.
    std::shared_ptr<GphotoSource::Kept> keptFor(const std::string& port) {
        std::lock_guard lock(mutex_);
        // A port's first lookup inserts a null pointer, filled in on the next line; later sources
        // for that port share the same object.
        std::shared_ptr<GphotoSource::Kept>& kept = kept_[port];
        if (!kept) kept = std::make_shared<GphotoSource::Kept>();
        return kept;
    }

    std::shared_ptr<GphotoCalls> calls_;
    // Guards the two maps only; library calls are made without holding it.
    std::mutex mutex_;
    std::map<std::string, uint32_t> ids_;
    std::map<std::string, std::shared_ptr<GphotoSource::Kept>> kept_;
};

}  // namespace

std::unique_ptr<CameraDriver> makeGphotoCameraDriver(std::shared_ptr<GphotoCalls> calls) {
    return std::make_unique<GphotoDriver>(std::move(calls));
}

std::unique_ptr<CameraDriver> makeGphotoCameraDriver() { return makeGphotoCameraDriver(makeLibGphotoCalls()); }

const char* gphotoCameraFamilies() {
    return "Real cameras over USB through libgphoto2's PTP driver, with live view:\r\n"
           "Interchangeable-lens PTP bodies with a live-view extension (live view; no optical zoom)\r\n"
           "Compact PTP cameras on the same live-view extension (zoom where the camera reports a real range)\r\n"
           "Older PTP compacts with remote capture (live view and optical zoom)\r\n"
           "PTP cameras in a PC-remote mode (live view)\r\n"
           "Network cameras over PTP/IP by their address (Camera > Network Camera...): live view; zoom and "
           "autofocus where the camera offers them\r\n"
           "Not supported: cameras on libgphoto2's older non-PTP drivers (their preview may fire the shutter)\r\n";
}

}  // namespace vistrel
