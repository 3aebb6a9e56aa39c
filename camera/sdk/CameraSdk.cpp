/*
 * Turns the handle-based CD calls into calls on camera drivers and the cameras they open. One
 * process-wide Sdk holds the drivers and the handle tables under its mutex, while each open camera
 * has a call mutex of its own. CDStartSDK must come before listing, describing or opening a
 * device; the source handle from CDOpenSource then leads to the camera until CDCloseSource.
 * Device, volume and control enumerations are snapshots taken at reset, walked by an index and
 * kept until released. Apart from CDDescribeNetworkDevice, the CD calls first ask sdkFaults() for
 * a result, and a non-zero one is returned in place of the normal answer.
 */
#include "camera/sdk/CameraSdk.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/sdk/CameraDriver.h"
#include "camera/sdk/SdkFaults.h"
#include "camera/sdk/SimulatedCamera.h"

namespace vistrel {

namespace {

// Shared by the source table and the calls in progress, so closing a source cannot free the mutex
// while another thread holds or awaits it. `camera` becomes null when the source is closed.
struct SourceEntry {
    std::unique_ptr<CameraSource> camera;
    std::mutex callMutex;  // one call at a time per camera
    // The handle of the camera's event callback, 0 while there is none. Read and written under
    // callMutex.
    CdHandle registration = 0;
};

// The devices found at reset; `next` indexes the record to hand out next and equals the record
// count at the end.
struct DeviceEnumeration {
    std::vector<DeviceRecord> records;
    size_t next = 0;
};

struct VolumeEnumeration {
    std::vector<CdVolumeInfo> volumes;
    size_t next = 0;
    std::vector<CdHandle> handed;  // volume handles given out, freed with the enumeration
};

struct ControlEnumeration {
    std::vector<CdControl> controls;
    size_t next = 0;
};

// Everything the layer knows, guarded by one mutex. A source's own calls run outside it,
// under the source's call mutex, so a slow camera call never blocks the other handles.
struct Sdk {
    std::mutex mutex;
    bool started = false;
    // A record's driverId is a position in this list plus 1, so drivers have to be registered
    // before devices are listed: a later insertion moves the simulated camera's number.
    std::vector<std::unique_ptr<CameraDriver>> drivers;  // the simulated camera's is last
    CdHandle lastHandle = 0;
    std::map<CdHandle, DeviceEnumeration> deviceEnums;
    std::map<CdHandle, std::shared_ptr<SourceEntry>> sources;
    std::map<CdHandle, VolumeEnumeration> volumeEnums;
    // Copies of the volumes handed out, found by handle alone; they go when their enumeration is
    // released.
    std::map<CdHandle, CdVolumeInfo> volumes;
    // These have no items to walk; the source is kept so that closing it can drop them.
    std::map<CdHandle, CdHandle> propertyEnums;  // enumeration -> source
    std::map<CdHandle, ControlEnumeration> controlEnums;

    // The list is never empty after this, which registerCameraDriver needs for its `end() - 1`.
    Sdk() { drivers.push_back(makeSimulatedCameraDriver()); }

    // Call with the mutex held. One counter serves all kinds of handle, so a volume handle passed
    // as a source is not found among the sources.
    CdHandle newHandle() {
        // Handles are never reused within a run, so a stale one is always refused.
        do {
            // The counter wraps from 0xFFFFFFFF to 0, which means no handle, so the loop then
            // steps on to 1.
            ++lastHandle;
        } while (lastHandle == 0);
        return lastHandle;
    }
};

// Built on first use, so a driver can be registered even while other static objects are still
// being constructed.
Sdk& sdk() {
    static Sdk instance;
    return instance;
}

// Returns a shared copy, which keeps the entry alive after the mutex is released and even if the
// source is closed meanwhile.
std::shared_ptr<SourceEntry> findSource(CdHandle source) {
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.sources.find(source);
    return it == s.sources.end() ? nullptr : it->second;
}

// Runs one call of an open camera under its call mutex.
template <typename F>
CdResult withSource(CdHandle source, F&& call) {
    std::shared_ptr<SourceEntry> entry = findSource(source);
    if (!entry) return kCdInvalidHandle;
    // The Sdk mutex is already free here, so waiting for a busy camera does not hold up the handle
    // tables.
    std::lock_guard lock(entry->callMutex);
    // CDCloseSource may have run between the lookup and the lock; it leaves the entry without a
    // camera.
    if (!entry->camera) return kCdInvalidHandle;
    return call(*entry);
}

}  // namespace

void registerCameraDriver(std::unique_ptr<CameraDriver> driver) {
    if (!driver) return;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    // Goes in just before the simulated camera's driver, which thus stays last.
    s.drivers.insert(s.drivers.end() - 1, std::move(driver));
}

CdResult CDStartSDK(const CdVersion* version, uint32_t option) {
    // A fault comes before the parameter checks, so it hides a bad argument.
    if (CdResult fault = sdkFaults().intercept(SdkCall::StartSDK)) return fault;
    if (!version || version->size != sizeof(CdVersion) || option != 0) return kCdInvalidParameter;
    std::lock_guard lock(sdk().mutex);
    // A repeated start only sets the flag again; existing handles stay valid.
    sdk().started = true;
    return kCdOk;
}

CdResult CDEnumDeviceReset(uint32_t kind, CdHandle* enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumDeviceReset)) return fault;
    if (!enumeration || kind != kCdDeviceKindCamera) return kCdInvalidParameter;
    *enumeration = 0;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    if (!s.started) return kCdNotStarted;
    DeviceEnumeration list;
    // The drivers are asked with the Sdk mutex held, so listDevices must not call back into this
    // layer: the mutex is not recursive.
    for (size_t i = 0; i < s.drivers.size(); ++i) {
        std::vector<DeviceRecord> found;
        if (!cdSucceeded(s.drivers[i]->listDevices(found))) continue;  // a broken driver hides only its cameras
        for (DeviceRecord& record : found) {
            // CDOpenSource refuses a deviceId of 0, so such a record is not offered.
            if (record.deviceId == 0) continue;
            // One-based, leaving 0 for no driver. With one registered driver its cameras get 1 and
            // the simulated camera gets 2; CDOpenSource subtracts the 1 again.
            record.driverId = static_cast<uint32_t>(i) + 1;
            list.records.push_back(record);
        }
    }
    CdHandle handle = s.newHandle();
    s.deviceEnums.emplace(handle, std::move(list));
    *enumeration = handle;
    return kCdOk;
}

// Counts the whole snapshot, including records already fetched.
CdResult CDGetDeviceCount(CdHandle enumeration, uint32_t* count) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::GetDeviceCount)) return fault;
    if (!count) return kCdInvalidParameter;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.deviceEnums.find(enumeration);
    if (it == s.deviceEnums.end()) return kCdInvalidHandle;
    *count = static_cast<uint32_t>(it->second.records.size());
    return kCdOk;
}

CdResult CDEnumDeviceNext(CdHandle enumeration, DeviceRecord* record) {
    // A failing fetch still moves past its camera, as a camera that cannot be described would.
    CdResult fault = sdkFaults().intercept(SdkCall::EnumDeviceNext);
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.deviceEnums.find(enumeration);
    // A fault takes precedence over the errors for a bad handle or the end of the list.
    if (it == s.deviceEnums.end()) return fault ? fault : kCdInvalidHandle;
    DeviceEnumeration& list = it->second;
    if (list.next >= list.records.size()) return fault ? fault : kCdEnumEnd;
    // The index moves on before the fault and null checks, so either of them uses up a record.
    // With three cameras and a fault on the second fetch, the third fetch returns the third
    // camera.
    const DeviceRecord& found = list.records[list.next++];
    if (fault) return fault;
    if (!record) return kCdInvalidParameter;
    *record = found;
    return kCdOk;
}

CdResult CDEnumDeviceRelease(CdHandle enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumDeviceRelease)) return fault;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    // erase returns the number of entries removed, so releasing a handle twice answers
    // kCdInvalidHandle the second time.
    return s.deviceEnums.erase(enumeration) ? kCdOk : kCdInvalidHandle;
}

CdResult CDDescribeNetworkDevice(const char* address, DeviceRecord* record) {
    if (!address || !record) return kCdInvalidParameter;
    // Cleared before anything can fail, so the caller's earlier contents do not survive a failed
    // call.
    record->clear();
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    if (!s.started) return kCdNotStarted;
    for (size_t i = 0; i < s.drivers.size(); ++i) {
        DeviceRecord found;
        const CdResult result = s.drivers[i]->describeAddress(address, found);
        // Only the low 16 bits are compared, because a driver may put its own error number in the
        // high ones: 0x00120003 still means not supported.
        if ((result & 0xFFFFu) == kCdNotSupported) continue;
        // Any other failure ends the search; the remaining drivers are not asked.
        if (!cdSucceeded(result)) return result;
        // Numbered as in CDEnumDeviceReset, so that CDOpenSource finds the same driver.
        found.driverId = static_cast<uint32_t>(i) + 1;
        *record = found;
        return kCdOk;
    }
    return kCdDeviceNotFound;
}

CdResult CDOpenSource(const DeviceRecord* record, CdHandle* source) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::OpenSource)) return fault;
    if (!record || !source) return kCdInvalidParameter;
    *source = 0;
    if (record->deviceId == 0) return kCdDeviceNotFound;
    Sdk& s = sdk();
    CameraDriver* driver = nullptr;
    {
        // The mutex covers only the choice of driver, since opening a camera can be slow. The
        // plain pointer stays good afterwards: drivers are not removed, and a growing vector moves
        // the owning pointers, not the drivers.
        std::lock_guard lock(s.mutex);
        if (!s.started) return kCdNotStarted;
        if (record->driverId == 0 || record->driverId > s.drivers.size()) return kCdDeviceNotFound;
        driver = s.drivers[record->driverId - 1].get();
    }
    auto entry = std::make_shared<SourceEntry>();
    CdResult result = driver->open(*record, entry->camera);
    if (!cdSucceeded(result)) return result;
    // A driver that reports success without a camera counts as not found, so an entry in the table
    // always starts with one.
    if (!entry->camera) return kCdDeviceNotFound;
    // The handle is issued only now that the camera is open, so a failure above leaves nothing to
    // undo.
    std::lock_guard lock(s.mutex);
    CdHandle handle = s.newHandle();
    s.sources.emplace(handle, std::move(entry));
    *source = handle;
    return kCdOk;
}

// Takes the source out of the table first, so new calls are refused, and then waits on the call
// mutex for the one in progress before closing the camera.
CdResult CDCloseSource(CdHandle source) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::CloseSource)) return fault;
    std::shared_ptr<SourceEntry> entry;
    Sdk& s = sdk();
    {
        std::lock_guard lock(s.mutex);
        auto it = s.sources.find(source);
        if (it == s.sources.end()) return kCdInvalidHandle;
        entry = std::move(it->second);
        s.sources.erase(it);
        // Drops the property enumerations of this source. Volume and control enumerations hold
        // copies and stay readable until they are released.
        for (auto p = s.propertyEnums.begin(); p != s.propertyEnums.end();)
            p = p->second == source ? s.propertyEnums.erase(p) : std::next(p);
    }
    std::lock_guard lock(entry->callMutex);
    if (!entry->camera) return kCdInvalidHandle;
    // close() ends the source's threads, so it has to come before the object is destroyed. The
    // handle is gone even if it fails; the caller gets the error but cannot try again.
    CdResult result = entry->camera->close();
    entry->camera.reset();
    return result;
}

CdResult CDLockUI(CdHandle source) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::LockUI)) return fault;
    return withSource(source, [](SourceEntry& e) { return e.camera->lockUI(); });
}

CdResult CDUnlockUI(CdHandle source) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::UnlockUI)) return fault;
    return withSource(source, [](SourceEntry& e) { return e.camera->unlockUI(); });
}

CdResult CDRegisterEventCallbackFunction(CdHandle source, CdEventCallback callback, CdContext context,
                                         CdHandle* registration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::RegisterEventCallback)) return fault;
    if (!callback || !registration) return kCdInvalidParameter;
    *registration = 0;
    return withSource(source, [&](SourceEntry& e) {
        if (e.registration != 0) return kCdBusy;  // one event callback per camera
        // The callback is in place before the handle is issued, so an event can arrive before the
        // caller has its registration.
        CdResult result = e.camera->setEventCallback(callback, context);
        if (!cdSucceeded(result)) return result;
        // Here the Sdk mutex is taken inside a call mutex. The reverse order must not be
        // introduced anywhere, or two threads could each wait for the other's lock.
        std::lock_guard lock(sdk().mutex);
        e.registration = sdk().newHandle();
        *registration = e.registration;
        return kCdOk;
    });
}

CdResult CDUnregisterEventCallbackFunction(CdHandle source, CdHandle registration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::UnregisterEventCallback)) return fault;
    return withSource(source, [&](SourceEntry& e) {
        // 0 is refused explicitly, as it would otherwise match a camera that has no callback.
        if (registration == 0 || e.registration != registration) return kCdInvalidHandle;
        CdResult result = e.camera->setEventCallback(nullptr, 0);
        // If the camera fails to drop the callback, the registration stands: it can be removed
        // again later, and a new one still gets kCdBusy.
        if (cdSucceeded(result)) e.registration = 0;
        return result;
    });
}

CdResult CDEnumVolumeReset(CdHandle source, CdHandle* enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumVolumeReset)) return fault;
    if (!enumeration) return kCdInvalidParameter;
    *enumeration = 0;
    VolumeEnumeration list;
    // The camera is read under its call mutex alone; the Sdk mutex is taken afterwards, just to
    // store the list.
    CdResult result = withSource(source, [&](SourceEntry& e) { return e.camera->volumes(list.volumes); });
    if (!cdSucceeded(result)) return result;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    CdHandle handle = s.newHandle();
    s.volumeEnums.emplace(handle, std::move(list));
    *enumeration = handle;
    return kCdOk;
}

CdResult CDEnumVolumeNext(CdHandle enumeration, CdHandle* volume) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumVolumeNext)) return fault;
    if (!volume) return kCdInvalidParameter;
    *volume = 0;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.volumeEnums.find(enumeration);
    if (it == s.volumeEnums.end()) return kCdInvalidHandle;
    VolumeEnumeration& list = it->second;
    if (list.next >= list.volumes.size()) return kCdEnumEnd;
    CdHandle handle = s.newHandle();
    // Each fetch issues a new handle with its own copy of the volume, so reading its details later
    // does not involve the camera.
    s.volumes.emplace(handle, list.volumes[list.next++]);
    list.handed.push_back(handle);
    *volume = handle;
    return kCdOk;
}

CdResult CDGetVolumeInfo(CdHandle volume, CdVolumeInfo* info) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::GetVolumeInfo)) return fault;
    if (!info) return kCdInvalidParameter;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.volumes.find(volume);
    if (it == s.volumes.end()) return kCdInvalidHandle;
    *info = it->second;
    return kCdOk;
}

CdResult CDEnumVolumeRelease(CdHandle enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumVolumeRelease)) return fault;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.volumeEnums.find(enumeration);
    if (it == s.volumeEnums.end()) return kCdInvalidHandle;
    // The volume handles end with their enumeration, so CDGetVolumeInfo has to be called before
    // the release.
    for (CdHandle handle : it->second.handed) s.volumes.erase(handle);
    s.volumeEnums.erase(it);
    return kCdOk;
}

CdResult CDEnumDevicePropertyReset(CdHandle source, uint32_t option, CdHandle* enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumDevicePropertyReset)) return fault;
    if (!enumeration || option != 0) return kCdInvalidParameter;
    *enumeration = 0;
    // Only checks that the source is open; the camera itself is not asked. Properties are read
    // through the source handle, not through this enumeration.
    if (!findSource(source)) return kCdInvalidHandle;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    CdHandle handle = s.newHandle();
    s.propertyEnums.emplace(handle, source);
    *enumeration = handle;
    return kCdOk;
}

CdResult CDGetDevicePropertyData(CdHandle source, uint32_t id, uint32_t* size, void* buffer, uint32_t option) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::GetDevicePropertyData)) return fault;
    if (!size || !buffer || option != 0) return kCdInvalidParameter;
    // `*size` is passed by reference, so the camera sees the buffer's size and can replace it with
    // the bytes written.
    return withSource(source, [&](SourceEntry& e) { return e.camera->propertyData(id, *size, buffer); });
}

CdResult CDEnumDevicePropertyRelease(CdHandle enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumDevicePropertyRelease)) return fault;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    return s.propertyEnums.erase(enumeration) ? kCdOk : kCdInvalidHandle;
}

CdResult CDEnterReleaseControl(CdHandle source, CdReleaseCallback callback, CdContext context) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnterReleaseControl)) return fault;
    // A null `callback` is not refused here, unlike in CDRegisterEventCallbackFunction; it is
    // passed on to the camera.
    return withSource(source, [&](SourceEntry& e) { return e.camera->enterReleaseControl(callback, context); });
}

CdResult CDExitReleaseControl(CdHandle source) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::ExitReleaseControl)) return fault;
    return withSource(source, [](SourceEntry& e) { return e.camera->exitReleaseControl(); });
}

CdResult CDGetMaximumZoomPos(CdHandle source, uint32_t* opticalMax, uint32_t* maxPosition) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::GetMaximumZoomPos)) return fault;
    if (!opticalMax || !maxPosition) return kCdInvalidParameter;
    return withSource(source, [&](SourceEntry& e) { return e.camera->maximumZoom(*opticalMax, *maxPosition); });
}

CdResult CDSetZoomPos(CdHandle source, uint32_t position) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::SetZoomPos)) return fault;
    return withSource(source, [&](SourceEntry& e) { return e.camera->setZoom(position); });
}

CdResult CDGetZoomFocalLength(CdHandle source, uint32_t position, uint32_t* tenthsOfMm) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::GetZoomFocalLength)) return fault;
    if (!tenthsOfMm) return kCdInvalidParameter;
    // A camera class that does not override zoomFocalLength answers kCdNotSupported and leaves the
    // output as it was.
    return withSource(source, [&](SourceEntry& e) { return e.camera->zoomFocalLength(position, *tenthsOfMm); });
}

CdResult CDEnumControlReset(CdHandle source, CdHandle* enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumControlReset)) return fault;
    if (!enumeration) return kCdInvalidParameter;
    *enumeration = 0;
    ControlEnumeration list;
    // A later CDSetControl does not alter this list; current values need a new enumeration or the
    // control that call reports.
    CdResult result = withSource(source, [&](SourceEntry& e) { return e.camera->controls(list.controls); });
    if (!cdSucceeded(result)) return result;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    CdHandle handle = s.newHandle();
    s.controlEnums.emplace(handle, std::move(list));
    *enumeration = handle;
    return kCdOk;
}

CdResult CDEnumControlNext(CdHandle enumeration, CdControl* control) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumControlNext)) return fault;
    if (!control) return kCdInvalidParameter;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    auto it = s.controlEnums.find(enumeration);
    if (it == s.controlEnums.end()) return kCdInvalidHandle;
    ControlEnumeration& list = it->second;
    // The index stays at the end, so further fetches keep answering kCdEnumEnd until the
    // enumeration is released.
    if (list.next >= list.controls.size()) return kCdEnumEnd;
    *control = list.controls[list.next++];
    return kCdOk;
}

CdResult CDEnumControlRelease(CdHandle enumeration) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::EnumControlRelease)) return fault;
    Sdk& s = sdk();
    std::lock_guard lock(s.mutex);
    return s.controlEnums.erase(enumeration) ? kCdOk : kCdInvalidHandle;
}

CdResult CDSetControl(CdHandle source, const char* name, const char* value, CdControl* reported) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::SetControl)) return fault;
    if (!name || !value || !reported) return kCdInvalidParameter;
    // Both texts become std::string here, which must not be built from null; hence the check
    // above.
    return withSource(source, [&](SourceEntry& e) { return e.camera->setControl(name, value, *reported); });
}

CdResult CDStartViewfinder(CdHandle source, uint32_t format, CdViewfinderCallback callback, CdContext context) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::StartViewfinder)) return fault;
    if (!callback) return kCdInvalidParameter;
    return withSource(source, [&](SourceEntry& e) { return e.camera->startViewfinder(format, callback, context); });
}

CdResult CDActViewfinderAutoFunctions(CdHandle source, uint32_t functions) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::ActViewfinderAutoFunctions)) return fault;
    return withSource(source, [&](SourceEntry& e) { return e.camera->autoFunctions(functions); });
}

CdResult CDTermViewfinder(CdHandle source) {
    if (CdResult fault = sdkFaults().intercept(SdkCall::TermViewfinder)) return fault;
    // The camera's call mutex is held while termViewfinder waits for a picture callback in flight.
    // A viewfinder callback must therefore not make calls on its own source, or both could wait
    // forever.
    return withSource(source, [](SourceEntry& e) { return e.camera->termViewfinder(); });
}

// Closes every open camera and empties the handle tables. The drivers, the started flag and the
// handle counter are kept, so handles from before are not given out again to new sources.
void closeAllSourcesForTests() {
    std::map<CdHandle, std::shared_ptr<SourceEntry>> open;
    {
        std::lock_guard lock(sdk().mutex);
        // Takes the sources out under the Sdk mutex and closes them after releasing it, keeping to
        // the lock order used elsewhere.
        open.swap(sdk().sources);
        sdk().deviceEnums.clear();
        sdk().volumeEnums.clear();
        sdk().volumes.clear();
        sdk().propertyEnums.clear();
        sdk().controlEnums.clear();
    }
    for (auto& [handle, entry] : open) {
        std::lock_guard lock(entry->callMutex);
        // The result is dropped, so one camera that fails to close does not keep the rest open.
        if (entry->camera) entry->camera->close();
        entry->camera.reset();
    }
}

}  // namespace vistrel
