#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempFolder.h"

namespace vistrel::test {

// A PipeWire and a WirePlumber of the test's own on a private session bus (dbus-run-session),
// without a desktop, in a runtime folder of their own that this process's environment then
// points at: the program under test and the GStreamer readers find it as they would find a
// desktop's. Both run in a process group of their own, so that kill() takes the whole server.
class PipeWireServer {
public:
    PipeWireServer() {
        runtime_ = folder_.file("run");
        ::mkdir(runtime_.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("HOME", folder_.path().c_str(), 1);
        ::unsetenv("PIPEWIRE_REMOTE");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        start();
    }
    ~PipeWireServer() { kill(); }
    PipeWireServer(const PipeWireServer&) = delete;
    PipeWireServer& operator=(const PipeWireServer&) = delete;

    // True once WirePlumber has joined the server, which links readers to nodes.
    bool ready() const { return ready_; }
    // The server's log, for a failure report.
    std::string log() const { return folder_.read("server.log"); }

    // The server and its session manager end at once, as a crashed or stopped server would.
    void kill() {
        if (group_ <= 0) return;
        ::kill(-group_, SIGKILL);
        ::waitpid(group_, nullptr, 0);
        group_ = -1;
        ::unlink((runtime_ + "/pipewire-0").c_str());
        ::unlink((runtime_ + "/pipewire-0.lock").c_str());
    }

    // Runs `command` (a shell line) against this server; its stdout.
    static std::string run(const std::string& command) {
        FILE* pipe = ::popen(("timeout 30 " + command + " 2>/dev/null").c_str(), "r");
        std::string out;
        if (!pipe) return out;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
        return out;
    }

    // Waits until a node of this name is on the server; false when none came in time.
    static bool waitForNode(const std::string& name, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (run("pw-cli ls Node").find("node.name = \"" + name + "\"") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

private:
    void start() {
        const std::string log = folder_.file("server.log");
        group_ = ::fork();
        if (group_ == 0) {
            ::setpgid(0, 0);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execlp("dbus-run-session", "dbus-run-session", "--", "sh", "-c",
                     "pipewire & sleep 0.3; wireplumber & wait", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (group_ > 0) ::setpgid(group_, group_);
        // Ready once WirePlumber is a client of the server; a loaded machine may take a while.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (group_ > 0 && std::chrono::steady_clock::now() < until) {
            if (run("pw-cli ls Client").find("WirePlumber") != std::string::npos) {
                ready_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    TempFolder folder_;
    std::string runtime_;
    pid_t group_ = -1;
    bool ready_ = false;
};

}  // namespace vistrel::test
