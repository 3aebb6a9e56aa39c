/*
 * Keeps one fault slot per SDK call and a log of the calls made, both behind one mutex in a single
 * shared instance. A test arms a slot with failCall, and intercept then logs each call and answers
 * with the armed code or kCdOk. Faults and log are cleared separately.
 */
#include "camera/sdk/SdkFaults.h"

namespace vistrel {

SdkFaults& sdkFaults() {
    static SdkFaults instance;
    return instance;
}

// With times 2 and skip 1, the first call passes, the next two return the code, and the fourth
// passes because times has reached 0.
CdResult SdkFaults::intercept(SdkCall call) {
    std::lock_guard lock(mutex_);
    // Once the log is full, later calls go unrecorded but still meet their faults.
    if (log_.size() < 100000) log_.push_back(call);  // bounded: pictures may run for long
    Fault& fault = faults_[static_cast<size_t>(call)];
    if (fault.times == 0) return kCdOk;
    if (fault.skip > 0) {
        --fault.skip;
        return kCdOk;
    }
    // A negative times is not counted down, so that fault lasts until it is cleared or replaced.
    if (fault.times > 0) --fault.times;
    return fault.code;
}

void SdkFaults::failCall(SdkCall call, CdResult code, int times, int skip) {
    std::lock_guard lock(mutex_);
    // Replaces the slot whole, including counts left from an earlier fault. A code of 0 forces
    // times to 0, which disarms the call.
    faults_[static_cast<size_t>(call)] = Fault{code, skip < 0 ? 0 : skip, code == 0 ? 0 : times};
}

void SdkFaults::clear() {
    std::lock_guard lock(mutex_);
    faults_ = {};
}

std::vector<SdkCall> SdkFaults::log() {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while calls go on.
    return log_;
}

void SdkFaults::clearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

const char* sdkCallName(SdkCall call) {
    static const char* const names[] = {"CDStartSDK",
                                        "CDEnumDeviceReset",
                                        "CDGetDeviceCount",
                                        "CDEnumDeviceNext",
                                        "CDEnumDeviceRelease",
                                        "CDOpenSource",
                                        "CDCloseSource",
                                        "CDLockUI",
                                        "CDUnlockUI",
                                        "CDRegisterEventCallbackFunction",
                                        "CDUnregisterEventCallbackFunction",
                                        "CDEnumVolumeReset",
                                        "CDEnumVolumeNext",
                                        "CDGetVolumeInfo",
                                        "CDEnumVolumeRelease",
                                        "CDEnumDevicePropertyReset",
                                        "CDGetDevicePropertyData",
                                        "CDEnumDevicePropertyRelease",
                                        "CDEnterReleaseControl",
                                        "CDExitReleaseControl",
                                        "CDGetMaximumZoomPos",
                                        "CDSetZoomPos",
                                        "CDStartViewfinder",
                                        "CDActViewfinderAutoFunctions",
                                        "CDTermViewfinder",
                                        "CDGetZoomFocalLength",
                                        "CDEnumControlReset",
                                        "CDEnumControlNext",
                                        "CDEnumControlRelease",
                                        "CDSetControl"};
    // Checks only the number of names; their order must be kept in step with SdkCall by hand.
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(SdkCall::Count));
    auto index = static_cast<size_t>(call);
    return index < static_cast<size_t>(SdkCall::Count) ? names[index] : "?";
}

}  // namespace vistrel
