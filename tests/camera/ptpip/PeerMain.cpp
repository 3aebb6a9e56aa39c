// The test camera peer as a program of its own, for the command line's and the window's
// end-to-end runs: it prints its port, then takes one switch a line on standard input
// (unplug, plug, stop-pictures, send-pictures, busy on|off, slow MS, refuse on|off, quit).
// Standard input at its end quits too.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/camera/ptpip/PtpIpPeer.h"

int main(int argc, char** argv) {
    int width = 1024, height = 680;
    std::string log;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size") == 0 && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) continue;
        if (std::strcmp(argv[i], "--log") == 0) {
            log = argv[i + 1];
            continue;
        }
        std::fprintf(stderr, "usage: %s [--size WxH] [--log FILE]\n", argv[0]);
        return 1;
    }
    if (width < 16 || height < 16 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "vistrel_ptpip_peer: bad --size\n");
        return 1;
    }
    vistrel::test::PtpIpPeer peer(width, height);
    if (!log.empty()) peer.setLogFile(log);
    if (!peer.start()) {
        std::perror("vistrel_ptpip_peer: listen");
        return 1;
    }
    std::printf("%d\n", peer.port());
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, value;
        words >> command >> value;
        const bool on = value == "on";
        if (command == "unplug")
            peer.unplug();
        else if (command == "plug")
            peer.plugIn();
        else if (command == "stop-pictures")
            peer.setSending(false);
        else if (command == "send-pictures")
            peer.setSending(true);
        else if (command == "busy")
            peer.setBusy(on);
        else if (command == "slow")
            peer.setFrameDelayMs(std::atoi(value.c_str()));
        else if (command == "refuse")
            peer.setRefuseInit(on);
        else if (command == "quit")
            break;
        else if (!command.empty())
            std::fprintf(stderr, "vistrel_ptpip_peer: unknown switch %s\n", command.c_str());
    }
    peer.stop();
    return 0;
}
