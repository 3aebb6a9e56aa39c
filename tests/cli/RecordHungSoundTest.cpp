// vistrel --record --seconds N beside a desktop sound server that has hung: the beep at its
// end goes to that server (ALSA's default device), and must hold neither the file nor the end
// of the run. The program runs as a user runs it; ffprobe judges the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/MediaProbe.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/UncheckedProgramRuns.h"

using namespace vistrel;
using namespace vistrel::testing;

TEST(RecordHungSound, ATimedRecordingEndsWholeAndSoonWhenTheSoundServerHangs) {
    test::SoundServer server({"module-null-sink sink_name=speaker"});
    ASSERT_TRUE(server.ready());
    server.hang();
    TempFolder folder;
    const std::string alsa = folder.write("asound.conf", test::SoundServer::kAlsaThroughServer);
    const std::string command = "ALSA_CONFIG_PATH='" + alsa + "' XDG_CONFIG_HOME='" + folder.path() + "' '" +
                                VISTREL_BINARY + "' --record --seconds 2 --fps 10 --audio none --folder '" +
                                folder.path() + "' --name timed 2>/dev/null";
    const auto start = std::chrono::steady_clock::now();
    std::FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[4096] = {};
    const bool named = std::fgets(line, sizeof line, out) != nullptr;
    const int status = ::pclose(out);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(status, 0);
    EXPECT_TRUE(named);
    // 2 s of video, the camera's start and the beep's second at most; the hung server's own
    // timeout is about 30 s.
    EXPECT_LT(seconds, 20.0);
    const ProbeResult p = probe(folder.file("timed.avi"));
    EXPECT_EQ(p.frames, 20);
}
