/*
 * Checks the processor and library report: the build text, the names listed for feature bits, and
 * the probe that tries an instruction and catches SIGILL. The name list takes the probe as a
 * function, so the tests can decide which instructions appear to run; the last test uses the real
 * one and looks at the process's signal handler around it.
 */
#include "encoder/XvidInfo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace vistrel {
namespace {

bool allRun(CpuProbe) { return true; }
bool noneRun(CpuProbe) { return false; }
bool onlySse2Faults(CpuProbe p) { return p != Sse2; }

TEST(XvidInfo, LibraryReportsItsBuildAndProcessor) {
    const XvidInfo info = queryXvidInfo();
    EXPECT_EQ(info.build.rfind("xvid-", 0), 0u) << info.build;
#if defined(__x86_64__)
    // Every x86-64 processor has MMX, SSE and SSE2.
    EXPECT_EQ(info.cpuFlags & 0xD, 0xD);
    const std::string names = cpuFeatureNames(info.cpuFlags);
    EXPECT_EQ(names.rfind("MMX ", 0), 0u) << names;
    EXPECT_NE(names.find("SSE SSE2 "), std::string::npos) << names;
#endif
}

TEST(XvidInfo, FeatureNamesInOrderEachWithATrailingBlank) {
    struct Case {
        int flags;
        bool (*probe)(CpuProbe);
        const char* names;
    };
    // Bits 0 to 5 stand for the names in order, so 0x24 (bits 2 and 5) gives SSE and 3DNOWEX. The
    // probe's answer decides only SSE and SSE2, which is why noneRun leaves the other four.
    const Case cases[] = {
        {0x3F, allRun, "MMX MMX2 SSE SSE2 3DNOW 3DNOWEX "},
        {0x3F, noneRun, "MMX MMX2 3DNOW 3DNOWEX "},
        {0x0C, onlySse2Faults, "SSE "},
        {0x24, allRun, "SSE 3DNOWEX "},
        {0x0, allRun, ""},
        // Bits beyond the six named ones (TSC, ASM, SSE3...) are not listed.
        {0x3C0, allRun, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(cpuFeatureNames(c.flags, c.probe), c.names) << std::hex << c.flags;
}

int previousHandlerCalls = 0;
void previousHandler(int) { ++previousHandlerCalls; }

TEST(XvidInfo, ProbeCatchesAnIllegalInstructionAndRestoresTheHandler) {
    struct sigaction mine, old;
    std::memset(&mine, 0, sizeof mine);
    mine.sa_handler = previousHandler;
    ASSERT_EQ(sigaction(SIGILL, &mine, &old), 0);

#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(instructionRuns(Sse));
    EXPECT_TRUE(instructionRuns(Sse2));
    EXPECT_FALSE(instructionRuns(IllegalInstruction));
    // A second fault is caught as well: the probe does not leave the signal blocked.
    EXPECT_FALSE(instructionRuns(IllegalInstruction));
#endif

    struct sigaction now;
    ASSERT_EQ(sigaction(SIGILL, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, &previousHandler);
    // Zero shows that the faults went to the probe's own handler, not to the one installed here.
    EXPECT_EQ(previousHandlerCalls, 0);
    sigaction(SIGILL, &old, nullptr);
}

}  // namespace
}  // namespace vistrel
