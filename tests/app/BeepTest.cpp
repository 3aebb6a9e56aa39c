#include "app/Beep.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vistrel;

namespace {

// Runs one beep in a child process whose ALSA configuration is `config` (ALSA keeps its
// configuration for the life of a process). Returns the child's wall time in ms, -1 on failure.
long beepWithConfig(const TempFolder& dir, const std::string& config, int hz, int ms) {
    const std::string path = dir.write("asound.conf", config);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
        beep(hz, ms);
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

// The "default" device is a file sink here, so the samples played can be read back.
TEST(Beep, PlaysTheToneOnTheDefaultDevice) {
    TempFolder dir;
    const std::string raw = dir.file("out.raw");
    const long elapsed = beepWithConfig(
        dir, "pcm.!default {\n type file\n slave { pcm { type null } }\n file \"" + raw + "\"\n format \"raw\"\n}\n",
        900, 200);
    ASSERT_GE(elapsed, 0);
    const std::string bytes = dir.read("out.raw");
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);

    // 200 ms of mono S16 at 48 kHz.
    EXPECT_EQ(samples.size(), 9600u);
    int rising = 0;
    int peak = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        rising += samples[i - 1] < 0 && samples[i] >= 0;
        peak = std::max(peak, std::abs(int(samples[i])));
    }
    EXPECT_NEAR(rising, 180, 3);  // 900 Hz over 0.2 s
    EXPECT_GT(peak, 8000);
}

TEST(Beep, WithoutASoundDeviceItIsSilentAndStillTakesItsTime) {
    TempFolder dir;
    const long elapsed = beepWithConfig(dir, "pcm.!default {\n type hw\n card 97\n}\n", 900, 200);
    ASSERT_GE(elapsed, 0);
    EXPECT_GE(elapsed, 200);
    EXPECT_LT(elapsed, 5000);  // no hang on a missing device
}
