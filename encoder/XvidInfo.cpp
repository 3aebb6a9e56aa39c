/*
 * Reports xvidcore's build name and processor flags, and turns such flags into a printable list.
 * For SSE and SSE2 a set flag is not enough: the instruction is tried under a temporary SIGILL
 * handler, which jumps back if it faults. The handler and jump buffer belong to the whole process,
 * so two probes must not overlap.
 */
#include "encoder/XvidInfo.h"

#include <xvid.h>
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace vistrel {

static_assert(XVID_CPU_MMX == 0x1 && XVID_CPU_MMXEXT == 0x2 && XVID_CPU_SSE == 0x4 && XVID_CPU_SSE2 == 0x8 &&
              XVID_CPU_3DNOW == 0x10 && XVID_CPU_3DNOWEXT == 0x20);

XvidInfo queryXvidInfo() {
    xvid_gbl_info_t info;
    std::memset(&info, 0, sizeof info);
    info.version = XVID_MAKE_VERSION(1, 1, 0);
    if (xvid_global(nullptr, XVID_GBL_INFO, &info, nullptr) < 0) return {"", 0};
    // A null build name becomes "", as std::string cannot be built from a null pointer.
    return {info.build ? info.build : "", int(info.cpu_flags)};
}

namespace {

sigjmp_buf probeJump;

// Jumps out because returning would run the same faulting instruction again.
void onIllegalInstruction(int) { siglongjmp(probeJump, 1); }

}  // namespace

bool instructionRuns(CpuProbe probe) {
#if defined(__x86_64__) || defined(__i386__)
    struct sigaction handler, previous;
    std::memset(&handler, 0, sizeof handler);
    handler.sa_handler = onIllegalInstruction;
    sigemptyset(&handler.sa_mask);
    // Without our handler a fault would end the program: count that outcome as supported.
    if (sigaction(SIGILL, &handler, &previous) != 0) return true;
    bool runs = true;
    // Gives 0 at first and 1 after a fault. The second argument saves the signal mask; without it
    // SIGILL would stay blocked after the jump.
    if (sigsetjmp(probeJump, 1) == 0) {
        switch (probe) {
            case Sse:
                asm volatile("xorps %%xmm0, %%xmm0" ::: "xmm0");
                break;
            case Sse2:
                asm volatile("xorpd %%xmm0, %%xmm0" ::: "xmm0");
                break;
            case IllegalInstruction:
                asm volatile("ud2");
                break;
        }
    } else {
        runs = false;
    }
    // Reached with or without a fault, so the earlier handler comes back either way.
    sigaction(SIGILL, &previous, nullptr);
    return runs;
#else
    (void)probe;
    return false;
#endif
}

// Flags 0x5 give "MMX SSE " when the probe agrees, else "MMX ".
std::string cpuFeatureNames(int cpuFlags, bool (*probe)(CpuProbe)) {
    std::string names;
    if (cpuFlags & XVID_CPU_MMX) names += "MMX ";
    if (cpuFlags & XVID_CPU_MMXEXT) names += "MMX2 ";
    if ((cpuFlags & XVID_CPU_SSE) && probe(Sse)) names += "SSE ";
    if ((cpuFlags & XVID_CPU_SSE2) && probe(Sse2)) names += "SSE2 ";
    if (cpuFlags & XVID_CPU_3DNOW) names += "3DNOW ";
    if (cpuFlags & XVID_CPU_3DNOWEXT) names += "3DNOWEX ";
    return names;
}

}  // namespace vistrel
