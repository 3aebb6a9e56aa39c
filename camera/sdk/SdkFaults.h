#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "camera/sdk/CameraSdk.h"
#include "camera/sdk/SimulatedCameraControl.h"

namespace vistrel {

// Fault injection and call log of the SDK layer, driven through SimulatedCameraControl.
class SdkFaults {
public:
    // Logs the call and returns the injected code for it, or 0.
    CdResult intercept(SdkCall call);

    void failCall(SdkCall call, CdResult code, int times, int skip);
    void clear();
    std::vector<SdkCall> log();
    void clearLog();

private:
    struct Fault {
        CdResult code = 0;
        int skip = 0;
        int times = 0;  // -1: every call
    };
    std::mutex mutex_;
    std::array<Fault, static_cast<size_t>(SdkCall::Count)> faults_{};
    std::vector<SdkCall> log_;
};

SdkFaults& sdkFaults();

// Closes every open source and drops every enumeration (test reset).
void closeAllSourcesForTests();

}  // namespace vistrel
