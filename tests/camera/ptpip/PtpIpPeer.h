#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/camera/ptpip/PeerProperties.h"

namespace vistrel::test {

// A network camera of our own for the tests: it listens on 127.0.0.1 and speaks PTP/IP as a
// camera of libgphoto2's "PC remote" family (vendor extension 0x11) does, so that the real
// library's PTP driver runs against it. Its live view shows the simulated camera's scene at
// the size it is given, through its own lens: a zoom of 24 to 70 mm stepped one millimetre at
// a time, and a focus that an autofocus press makes sharp and a zoom step blurs again.
//
// Every operation it receives is logged, one line each. The switches let a test play what
// real cameras do: go away (both sockets closed, new connections refused until plugged back
// in), stop sending pictures, answer busy, send pictures slowly, refuse the handshake.
//
// Thread rules: the switches and the log may be used from any thread; the peer answers on
// threads of its own, one per connection.
class PtpIpPeer {
public:
    static constexpr int kMinFocalMm = 24;
    static constexpr int kMaxFocalMm = 70;

    PtpIpPeer(int pictureWidth = 1024, int pictureHeight = 680);
    ~PtpIpPeer();
    PtpIpPeer(const PtpIpPeer&) = delete;
    PtpIpPeer& operator=(const PtpIpPeer&) = delete;

    // Listens on a free port of 127.0.0.1; false when no socket could be had.
    bool start();
    void stop();
    int port() const { return port_; }
    // "ptpip:127.0.0.1:P:P", the address libgphoto2 takes.
    std::string address() const;

    // Closes both sockets of the open session and refuses new connections (nothing listens)
    // until plugIn(), which listens on the same port again.
    void unplug();
    void plugIn();
    // Off: live-view requests are answered as if no picture were ready yet.
    void setSending(bool on) { sending_ = on; }
    void setBusy(bool on) { busy_ = on; }
    void setFrameDelayMs(int ms) { frameDelayMs_ = ms; }
    // Every operation is answered this late (each answer within the library's 2.5 s per read).
    void setAnswerDelayMs(int ms) { answerDelayMs_ = ms; }
    void setRefuseInit(bool on) { refuseInit_ = on; }

    // The camera's live-view size setting as the library names its values (1 "640x480",
    // 2 "1024x768", 3 "1920x1280"): held and reported, while the pictures keep the size given.
    static constexpr int kInitialLiveViewSize = 2;
    int liveViewSizeSetting() const { return liveViewSize_; }

    // The exposure, white balance and focus settings.
    PeerProperties& properties() { return properties_; }
    int focalLengthMm() const { return focalMm_; }
    bool focused() const { return focused_; }
    uint64_t picturesSent() const { return picturesSent_; }
    int sessionsOpened() const { return sessions_; }
    // The live-view JPEGs sent from now on, up to 300 (tests compare them with what arrives).
    void keepSentJpegs();
    std::vector<std::vector<uint8_t>> sentJpegs() const;

    std::vector<std::string> log() const;
    // Lines of the log that contain `text`.
    int count(const std::string& text) const;
    // Where the log is copied as it grows (besides memory); "" for none.
    void setLogFile(const std::string& path);

private:
    struct Connection;
    bool listenOn(int port);
    void awaitListening(bool on);
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    bool serveCommands(Connection& c, uint32_t firstLength);
    void note(const std::string& line);

    // Answers of the operations.
    struct Request;
    void answer(Connection& c, const Request& r);
    std::vector<uint8_t> deviceInfo() const;
    std::vector<uint8_t> extDeviceInfo() const;
    std::vector<uint8_t> allPropertyData() const;
    std::vector<uint8_t> objectInfo() const;
    std::vector<uint8_t> liveViewObject();
    void controlA(uint16_t property, const std::vector<uint8_t>& data);
    void controlB(uint16_t property, const std::vector<uint8_t>& data);

    const int width_;
    const int height_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;  // guards the lists below and the log
    std::vector<std::shared_ptr<Connection>> open_;
    std::vector<std::thread> servers_;
    std::vector<std::string> log_;
    std::string logFile_;
    bool keepJpegs_ = false;
    std::vector<std::vector<uint8_t>> sentJpegs_;

    PeerProperties properties_;
    std::atomic<bool> plugged_{true};
    std::atomic<bool> listening_{true};  // the listener is open (false while unplugged)
    std::atomic<bool> sending_{true};
    std::atomic<bool> busy_{false};
    std::atomic<int> frameDelayMs_{0};
    std::atomic<int> answerDelayMs_{0};
    std::atomic<bool> refuseInit_{false};
    std::atomic<int> focalMm_{kMinFocalMm};
    std::atomic<int> liveViewSize_{kInitialLiveViewSize};
    std::atomic<bool> focused_{true};
    std::atomic<uint64_t> picturesSent_{0};
    std::atomic<int> sessions_{0};

    struct Picture;
    std::unique_ptr<Picture> picture_;  // the scene and the JPEG encoder; command thread only
};

}  // namespace vistrel::test
