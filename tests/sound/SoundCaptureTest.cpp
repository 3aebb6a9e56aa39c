#include "sound/SoundCapture.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "sound/SoundSourceList.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;
using Clock = std::chrono::steady_clock;

namespace {

// Waits up to `seconds` for `done`.
template <typename Done>
bool eventually(Done done, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// A window's thread may open a source: a server that takes the connection and never answers
// does not hold it up, and the answer that never comes becomes "no sound server".
TEST(SoundCapture, OpeningReturnsAtOnceEvenWhenTheServerNeverAnswers) {
    TempFolder folder;
    const std::string path = folder.file("silent-server");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ::setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

    SoundCapture capture;
    std::string error;
    const auto before = Clock::now();
    ASSERT_TRUE(capture.open("default", error));
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1)) << "open waited for the server";
    EXPECT_EQ(capture.problem(), nullptr);
    EXPECT_EQ(capture.level(), -1);
    EXPECT_FALSE(capture.waitUntilOpen(std::chrono::milliseconds(300), error));
    EXPECT_EQ(error, kNoSoundServer);
    EXPECT_STREQ(capture.problem(), kNoSoundServer);
    capture.close();
    ::close(listener);
    ::unsetenv("PULSE_SERVER");
}

// A microphone unplugged: the stream is not moved to the other source the server has, the
// capture is lost, and a name the server lacks is refused with its reason.
TEST(SoundCapture, ASourceThatGoesAwayIsLostAndNotReplacedByAnother) {
    test::SoundServer server({"module-sine-source source_name=other frequency=440",
                              "module-null-sink sink_name=plug rate=48000 channels=2"});
    ASSERT_TRUE(server.ready()) << "pulseaudio did not start";

    SoundCapture missing;
    std::string error;
    ASSERT_TRUE(missing.open("nosuch", error));
    EXPECT_FALSE(missing.waitUntilOpen(std::chrono::seconds(20), error));
    EXPECT_EQ(error, kSoundSourceNotFound);

    SoundCapture capture;
    ASSERT_TRUE(capture.open("plug.monitor", error));
    ASSERT_TRUE(capture.waitUntilOpen(std::chrono::seconds(20), error)) << error;
    EXPECT_EQ(capture.sampleRate(), 48000);
    EXPECT_EQ(capture.channels(), 2);
    std::vector<int16_t> frames(48000 * 2);
    size_t taken = 0;
    EXPECT_TRUE(eventually([&] { return (taken += capture.take(frames.data(), 48000)) > 4800; }, 20));
    EXPECT_GE(capture.level(), 0);
    EXPECT_FALSE(capture.lost());

    ASSERT_EQ(std::system("pactl unload-module module-null-sink"), 0);
    EXPECT_TRUE(eventually([&] { return capture.lost(); }, 20)) << "the stream went on, moved to another source";
    capture.discard();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(capture.take(frames.data(), 48000), 0u) << "sound came after the source went";
}

}  // namespace
