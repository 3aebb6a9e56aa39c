#include "app/Beep.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vistrel;

namespace {

// How long one beep held its caller, and how long until it had ended.
struct BeepTimes {
    long returnedMs = -1;
    long endedMs = -1;
};

// Runs one beep, waited for, in a program of its own whose ALSA configuration is `config`.
// Returns its times; -1 on failure.
BeepTimes beepWithConfig(const TempFolder& dir, const std::string& config, int hz, int ms) {
    const std::string path = dir.write("asound.conf", config);
    const std::string command =
        "ALSA_CONFIG_PATH='" + path + "' '" VISTREL_BEEP_PROBE "' " + std::to_string(hz) + " " + std::to_string(ms);
    BeepTimes t;
    std::FILE* out = ::popen(command.c_str(), "r");
    if (!out) return t;
    if (std::fscanf(out, "%ld %ld", &t.returnedMs, &t.endedMs) != 2) t = {};
    if (::pclose(out) != 0) t = {};
    return t;
}

}  // namespace

// The "default" device is a file sink here, so the samples played can be read back.
TEST(Beep, PlaysTheToneOnTheDefaultDevice) {
    TempFolder dir;
    const std::string raw = dir.file("out.raw");
    const BeepTimes t = beepWithConfig(
        dir, "pcm.!default {\n type file\n slave { pcm { type null } }\n file \"" + raw + "\"\n format \"raw\"\n}\n",
        900, 200);
    ASSERT_GE(t.endedMs, 0);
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
    const BeepTimes t = beepWithConfig(dir, "pcm.!default {\n type hw\n card 97\n}\n", 900, 200);
    ASSERT_GE(t.endedMs, 0);
    EXPECT_GE(t.endedMs, 200);
    EXPECT_LT(t.endedMs, 5000);  // no hang on a missing device
}

// ALSA's default device is the desktop's sound server, which has hung: opening the device would
// wait about half a minute. The caller (the window's thread, the end of a recording) goes on at
// once, and the beep is given up about a second after its tone.
TEST(Beep, AHungSoundServerHoldsNeitherTheCallerNorTheEndOfTheBeep) {
    test::SoundServer server({"module-null-sink sink_name=speaker"});
    ASSERT_TRUE(server.ready());
    server.hang();
    TempFolder dir;
    const BeepTimes t = beepWithConfig(dir, test::SoundServer::kAlsaThroughServer, 900, 200);
    ASSERT_GE(t.endedMs, 0);
    EXPECT_LT(t.returnedMs, 2000);
    EXPECT_LT(t.endedMs, 200 + kBeepGiveUpMs + 3000);
}
