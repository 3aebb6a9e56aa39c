#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sound/SoundSourceList.h"
#include "tests/support/TempFolder.h"

namespace vistrel::test {

// A PulseAudio of the test's own, without a desktop, loaded with `modules` ("module-null-sink
// sink_name=speaker", ...). It lives in a runtime folder of its own, which this process's
// environment then points at, so the program under test finds it as it would find a desktop's.
class SoundServer {
public:
    explicit SoundServer(const std::vector<std::string>& modules) {
        const std::string runtime = folder_.file("run");
        ::mkdir(runtime.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        ::unsetenv("PULSE_SERVER");
        std::vector<std::string> args = {"pulseaudio",          "-n", "--daemonize=no",
                                         "--exit-idle-time=-1", "-L", "module-native-protocol-unix"};
        for (const std::string& module : modules) args.insert(args.end(), {"-L", module});
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        // Ready once it answers; a loaded machine may take a while.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            std::vector<SoundSourceInfo> sources;
            std::string error;
            if (listSoundSources(sources, error)) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~SoundServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ready() const { return ready_; }
    // Stops the server where it stands (SIGSTOP): it keeps its socket, so clients connect and
    // then wait for answers that never come, as with a hung desktop sound server.
    void hang() { ::kill(pid_, SIGSTOP); }
    // An ALSA configuration whose default device is this server, through the PulseAudio plugin
    // (for ALSA_CONFIG_PATH).
    static constexpr const char* kAlsaThroughServer = "pcm.!default {\n type pulse\n}\n";

private:
    TempFolder folder_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

}  // namespace vistrel::test
