#pragma once

#include <string>

namespace vistrel {

struct XvidInfo {
    std::string build;
    int cpuFlags;
};

// The library's build name and the processor extensions it detected.
XvidInfo queryXvidInfo();

enum CpuProbe {
    Sse,
    Sse2,
    // Always an illegal instruction: shows that a fault is caught and reported.
    IllegalInstruction,
};

// Executes one instruction of the kind under a SIGILL handler; false only when it faulted.
bool instructionRuns(CpuProbe probe);

// "MMX MMX2 SSE SSE2 3DNOW 3DNOWEX " for the bits set, each name with a trailing blank.
// SSE and SSE2 also need the probe to say the instruction runs.
std::string cpuFeatureNames(int cpuFlags, bool (*probe)(CpuProbe) = instructionRuns);

}  // namespace vistrel
