/*
 * Plays the camera end of PTP/IP on the loopback interface, with simulated live view, zoom and
 * focus. One accepting thread handles the listening socket and starts a thread per connection,
 * whose first packet decides whether it carries commands or events. A command connection parses
 * requests and hands them to answer(), which sends back data or changes state through controlA()
 * and controlB(); the focal length and focus set there shape the next rendered picture. mutex_
 * guards the log, the connection list, the server threads and the kept JPEGs. start() must run
 * before address() is useful, and stop() joins the threads.
 */
#include "tests/camera/ptpip/PtpIpPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "camera/sdk/SimulatedScene.h"

namespace vistrel::test {

namespace {

// Packet types of PTP/IP.
enum : uint32_t {
    kInitCommandRequest = 1,
    kInitCommandAck = 2,
    kInitEventRequest = 3,
    kInitEventAck = 4,
    kInitFail = 5,
    kOperationRequest = 6,
    kOperationResponse = 7,
    kStartData = 9,
    kData = 10,
    kEndData = 12,
};

// Operations, responses and properties of the camera family.
enum : uint16_t {
    kGetDeviceInfo = 0x1001,
    kOpenSession = 0x1002,
    kCloseSession = 0x1003,
    kGetObjectInfo = 0x1008,
    kGetObject = 0x1009,
    kSdioConnect = 0x9201,
    kSdioExtDeviceInfo = 0x9202,
    kControlDeviceA = 0x9205,
    kControlDeviceB = 0x9207,
    kAllDevicePropData = 0x9209,

    kOk = 0x2001,
    kNotSupported = 0x2005,
    kInvalidObjectHandle = 0x2009,
    kDeviceBusy = 0x2019,

    kZoom = 0xD214,
    kFocusPress = 0xD2C1,
    kShutterPress = 0xD2C2,
    kStatus = 0xD215,
    kLiveViewSize = 0xD6AA,
};

// The one object handle that answer() serves; a request for another handle ends as not supported.
constexpr uint32_t kLiveViewHandle = 0xFFFFC002;
// In 32 bits this scale leaves room for focal lengths up to 4294 mm.
constexpr uint32_t kMicrons = 1000000;  // the zoom property counts focal length in millionths of a mm
constexpr size_t kDataChunk = 64 * 1024;

// Builds payloads in little-endian order by splitting wider values into bytes, low part first:
// u32(0x01020304) appends 04 03 02 01. The byte order of the machine therefore does not matter.
struct Bytes {
    std::vector<uint8_t> b;
    void u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void u16(uint32_t v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v);
        u16(v >> 16);
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // PTP's string: a count of UCS-2 units with the terminating NUL, then the units.
    void text(const std::string& s) {
        // An empty string is the single count byte 0, without a NUL. "1.00" becomes the count 5
        // and five 16-bit units, 11 bytes in all. The count is one byte, so a string must stay
        // within 254 characters.
        if (s.empty()) return u8(0);
        u8(static_cast<uint32_t>(s.size() + 1));
        for (char c : s) u16(static_cast<uint8_t>(c));
        u16(0);
    }
    // A 32-bit count, then the 16-bit codes; an empty list is just four zero bytes.
    void codes(const std::vector<uint16_t>& list) {
        u32(static_cast<uint32_t>(list.size()));
        for (uint16_t c : list) u16(c);
    }
    void append(const std::vector<uint8_t>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

// The top byte is widened before the shift because p[3] promotes to int, where a value of 0x80 or
// more would run into the sign bit.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Pads with zeros to at least `digits` digits: hex(0x9205) gives "0x9205" and hex(1, 1) gives
// "0x1". Log lines are built from this, so text passed to count() must use the same upper-case
// form.
std::string hex(uint32_t v, int digits = 4) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

// send() may take only part of the buffer, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a write to a closed connection into an error return; otherwise SIGPIPE would end the whole
// process.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// libgphoto2 closes descriptor 0 when it gives up a connection it never finished, so none
// of the peer's sockets may sit below 3.
int aboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    // Duplicates to the lowest free descriptor from 3 up, then gives the low one back. A failed
    // socket() or accept4() result passes through unchanged above, so callers need only test for a
    // negative value.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Fills the whole buffer or fails: recv() returns 0 when the other side closes, so a packet cut
// off halfway counts as an error too.
bool readAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// One accepted socket. The serving thread and open_ share it through a shared_ptr, so it outlives
// unplug() clearing the list.
struct PtpIpPeer::Connection {
    int fd = -1;
    std::mutex writeMutex;

    bool send(uint32_t type, const std::vector<uint8_t>& payload) {
        Bytes packet;
        // The length field counts its own 8-byte header: an empty payload gives a length of 8.
        packet.u32(static_cast<uint32_t>(8 + payload.size()));
        packet.u32(type);
        packet.append(payload);
        // The lock covers the complete packet, so two senders cannot mix their bytes on the
        // stream.
        std::lock_guard lock(writeMutex);
        return writeAll(fd, packet.b.data(), packet.b.size());
    }
    // One packet: false at the end of the connection or on a malformed length.
    bool receive(uint32_t& type, std::vector<uint8_t>& payload) {
        uint8_t header[8];
        if (!readAll(fd, header, 8)) return false;
        uint32_t length = le32(header);
        type = le32(header + 4);
        // A length below 8 would wrap around in the subtraction below, and the 64 MiB limit keeps
        // a corrupt length from causing a huge allocation. A length of exactly 8 is a valid packet
        // with an empty payload.
        if (length < 8 || length > (64u << 20)) return false;
        payload.resize(length - 8);
        return payload.empty() || readAll(fd, payload.data(), payload.size());
    }
};

// One operation as parsed by serveCommands(). The transaction number is echoed in the reply so
// that the host can match the two.
struct PtpIpPeer::Request {
    uint32_t dataPhase = 0;
    uint16_t code = 0;
    uint32_t transaction = 0;
    std::vector<uint32_t> params;
    std::vector<uint8_t> data;  // what the host sent in the data phase
};

// What rendering keeps from one frame to the next: the scene, the two pixel buffers, the JPEG
// encoder and the moment that counts as second zero of the scene.
struct PtpIpPeer::Picture {
    SimulatedScene scene;
    std::vector<uint8_t> frame = std::vector<uint8_t>(SimulatedScene::kStride * SimulatedScene::kHeight);
    std::vector<uint8_t> scaled;
    tjhandle encoder = tjInitCompress();
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Picture() { tjDestroy(encoder); }
};

PtpIpPeer::PtpIpPeer(int pictureWidth, int pictureHeight)
    : width_(pictureWidth), height_(pictureHeight), picture_(std::make_unique<Picture>()) {}

// A std::thread destroyed while still joinable terminates the process, so the threads have to be
// joined here if stop() was not called before.
PtpIpPeer::~PtpIpPeer() { stop(); }

// Listens on `port` of 127.0.0.1 (0: a free one) and keeps the port taken.
bool PtpIpPeer::listenOn(int port) {
    listener_ = aboveStandardStreams(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (listener_ < 0) return false;
    int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    // Only the first call, with port 0, records the port the system picked; later calls pass port_
    // back in, so the address stays the same.
    if (port == 0) port_ = ntohs(address.sin_port);  // set before the accepting thread starts
    return true;
}

// Listens before the thread exists, so port_ is known and connections can already queue when this
// returns.
bool PtpIpPeer::start() {
    if (!listenOn(0)) return false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void PtpIpPeer::stop() {
    // The exchange lets the first caller do the work and makes later calls, such as the
    // destructor's, do nothing.
    if (stopping_.exchange(true)) return;
    if (acceptThread_.joinable()) acceptThread_.join();  // it looks at `stopping_` ten times a second
    // With the accepting thread gone no new connection can appear. Shutting down the open ones
    // wakes their threads out of recv(), without which the joins below could wait forever.
    unplug();
    std::vector<std::thread> servers;
    {
        // The threads are moved out under the lock but joined without it, because serve() takes
        // mutex_ itself on its way out; joining under the lock would deadlock.
        std::lock_guard lock(mutex_);
        servers.swap(servers_);
    }
    for (std::thread& t : servers) t.join();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

std::string PtpIpPeer::address() const {
    // The port appears twice because the command and event connections go to the same listener;
    // serve() tells them apart.
    return "ptpip:127.0.0.1:" + std::to_string(port_) + ":" + std::to_string(port_);
}

void PtpIpPeer::unplug() {
    plugged_ = false;
    // Waits before taking the lock, since the accepting thread may need mutex_ to register a
    // connection it has just accepted. Once it reports that it no longer listens, such a
    // connection is in open_ and is shut down with the rest.
    awaitListening(false);
    std::lock_guard lock(mutex_);
    // Only shuts the sockets down; each serving thread closes its own descriptor after its recv()
    // has failed.
    for (auto& c : open_) ::shutdown(c->fd, SHUT_RDWR);
    if (!open_.empty()) log_.push_back("unplugged");
    open_.clear();
}

void PtpIpPeer::plugIn() {
    plugged_ = true;
    awaitListening(true);
}

// The accepting thread follows a switch within its poll period; a second is plenty.
void PtpIpPeer::awaitListening(bool on) {
    // Without a running accepting thread nobody would change listening_, and the wait would last
    // the full second for nothing.
    if (stopping_ || !acceptThread_.joinable()) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (listening_ != on && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

std::vector<std::string> PtpIpPeer::log() const {
    std::lock_guard lock(mutex_);
    return log_;
}

// Counts the lines that contain the text, so a line with two matches counts once.
int PtpIpPeer::count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const std::string& line : log_)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

void PtpIpPeer::setLogFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    logFile_ = path;
}

// Takes mutex_, so callers must not hold it. The file is opened and closed for every line, which
// puts the line on disk at once, in the same order as in log_.
void PtpIpPeer::note(const std::string& line) {
    std::lock_guard lock(mutex_);
    log_.push_back(line);
    if (!logFile_.empty()) std::ofstream(logFile_, std::ios::app) << line << '\n';
}

// While unplugged nothing listens, so connections are refused as by a camera that has gone;
// plugged in again, the peer listens on the same port.
void PtpIpPeer::acceptLoop() {
    while (!stopping_) {
        if (!plugged_ && listener_ >= 0) {
            ::close(listener_);
            listener_ = -1;
        }
        if (!plugged_ || (listener_ < 0 && !listenOn(port_))) {
            listening_ = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        listening_ = true;
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0) continue;  // looks at `stopping_` ten times a second
        int fd = aboveStandardStreams(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        if (fd < 0) continue;
        // The peer may have been unplugged while poll() was waiting; a connection accepted after
        // that is dropped unanswered.
        if (!plugged_) {
            ::close(fd);
            continue;
        }
        int on = 1;
        // Without it every transaction waits for the delayed acknowledgement.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        // Held while the thread is created, so the connection and its thread are registered
        // together before stop() or unplug() can look at either list.
        std::lock_guard lock(mutex_);
        open_.push_back(connection);
        servers_.emplace_back([this, connection] { serve(connection); });
    }
}

// The first packet tells the command socket from the event socket.
void PtpIpPeer::serve(std::shared_ptr<Connection> connection) {
    Connection& c = *connection;
    uint32_t type = 0;
    std::vector<uint8_t> payload;
    if (c.receive(type, payload)) {
        if (type == kInitCommandRequest) {
            serveCommands(c, static_cast<uint32_t>(payload.size()));
        } else if (type == kInitEventRequest) {
            note("event socket opened");
            // The family sends no events: the socket stays open and silent until it closes.
            if (c.send(kInitEventAck, {}))
                while (c.receive(type, payload)) {
                }
        }
    }
    {
        // The connection leaves open_ before its descriptor is closed. In the other order,
        // unplug() could shut down a descriptor number that had already been reused for another
        // socket.
        std::lock_guard lock(mutex_);
        std::erase(open_, connection);
    }
    ::close(c.fd);
}

// Completes the handshake, then answers requests one after another until the socket ends.
bool PtpIpPeer::serveCommands(Connection& c, uint32_t) {
    if (refuseInit_) {
        note("InitCommandRequest refused");
        Bytes reason;
        reason.u32(1);
        c.send(kInitFail, reason.b);
        return false;
    }
    note("InitCommandRequest");
    Bytes ack;
    ack.u32(1);  // connection number
    for (int i = 0; i < 16; ++i) ack.u8(0xA0 + i);
    // In this packet the name has no count in front, only 16-bit units and a terminating NUL, so
    // Bytes::text() does not fit.
    for (char ch : std::string("Vistrel Peer")) ack.u16(static_cast<uint8_t>(ch));
    ack.u16(0);
    if (!c.send(kInitCommandAck, ack.b)) return false;

    uint32_t type = 0;
    std::vector<uint8_t> payload;
    while (c.receive(type, payload)) {
        // A request has at least 10 bytes: data phase (4), code (2) and transaction (4). Other
        // packets are skipped, which also swallows an EndData that arrives after the announced
        // total was already reached.
        if (type != kOperationRequest || payload.size() < 10) continue;
        Request r;
        r.dataPhase = le32(payload.data());
        r.code = le16(payload.data() + 4);
        r.transaction = le32(payload.data() + 6);
        // The rest is 32-bit parameters: a payload of 18 bytes holds two, at offsets 10 and 14. An
        // incomplete one at the end is ignored.
        for (size_t at = 10; at + 4 <= payload.size(); at += 4) r.params.push_back(le32(payload.data() + at));
        if (r.dataPhase == 2) {
            // The host's data: StartData with the total, then Data packets, the last as EndData.
            if (!c.receive(type, payload) || type != kStartData || payload.size() < 12) return false;
            const uint64_t total = le32(payload.data() + 4) | static_cast<uint64_t>(le32(payload.data() + 8)) << 32;
            while (r.data.size() < total) {
                if (!c.receive(type, payload) || (type != kData && type != kEndData) || payload.size() < 4)
                    return false;
                // The first 4 bytes of a data packet are the transaction number, not data.
                r.data.insert(r.data.end(), payload.begin() + 4, payload.end());
                if (type == kEndData) break;
            }
        }
        answer(c, r);
    }
    note("command socket closed");
    return true;
}

// Logs the request, applies its effect and sends the reply. Requests that match no case, or leave
// the switch by `break`, end in the not-supported reply at the bottom.
void PtpIpPeer::answer(Connection& c, const Request& r) {
    if (int delay = answerDelayMs_.load(); delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::string line = hex(r.code);
    for (uint32_t p : r.params) line += " " + hex(p, 1);
    auto respond = [&](uint16_t code) {
        Bytes response;
        response.u16(code);
        response.u32(r.transaction);
        c.send(kOperationResponse, response.b);
    };
    auto respondWithData = [&](const std::vector<uint8_t>& data) {
        Bytes start;
        start.u32(r.transaction);
        start.u64(data.size());
        c.send(kStartData, start.b);
        size_t at = 0;
        // The last piece travels as EndData: 150000 bytes go out as Data packets of 65536 and
        // 65536 and an EndData of 18928. The loop runs at least once, so empty data still produces
        // the EndData that closes the phase.
        do {
            const size_t n = std::min(kDataChunk, data.size() - at);
            Bytes chunk;
            chunk.u32(r.transaction);
            chunk.b.insert(chunk.b.end(), data.begin() + static_cast<long>(at),
                           data.begin() + static_cast<long>(at + n));
            at += n;
            c.send(at >= data.size() ? kEndData : kData, chunk.b);
        } while (at < data.size());
        respond(kOk);
    };
    // These operations are answered even while the peer is busy, so a host can still connect and
    // then meet DeviceBusy on everything else.
    const bool sessionOp = r.code == kOpenSession || r.code == kCloseSession || r.code == kGetDeviceInfo;
    if (busy_ && !sessionOp) {
        note(line + " busy");
        return respond(kDeviceBusy);
    }
    switch (r.code) {
        case kOpenSession:
            ++sessions_;
            note(line + " OpenSession");
            return respond(kOk);
        case kCloseSession:
            note(line + " CloseSession");
            return respond(kOk);
        case kGetDeviceInfo:
            note(line + " GetDeviceInfo");
            return respondWithData(deviceInfo());
        case kSdioConnect:
            note(line + " SDIOConnect");
            return respondWithData(std::vector<uint8_t>(8, 0));
        case kSdioExtDeviceInfo:
            note(line + " SDIOGetExtDeviceInfo");
            return respondWithData(extDeviceInfo());
        case kAllDevicePropData:
            note(line + " GetAllDevicePropData");
            return respondWithData(allPropertyData());
        case kControlDeviceA:
            controlA(r.params.empty() ? 0 : static_cast<uint16_t>(r.params[0]), r.data);
            // The reply is Ok whatever the value was; whether it took effect shows in the log line
            // and in the reported property data.
            return respond(kOk);
        case kControlDeviceB:
            controlB(r.params.empty() ? 0 : static_cast<uint16_t>(r.params[0]), r.data);
            return respond(kOk);
        case kGetObjectInfo:
            if (r.params.empty() || r.params[0] != kLiveViewHandle) break;
            note(line + " GetObjectInfo live view" + (sending_ ? "" : " (none ready)"));
            // While sending_ is off the live-view handle is treated as not existing, which is how
            // the host learns that no picture is ready.
            if (!sending_) return respond(kInvalidObjectHandle);
            return respondWithData(objectInfo());
        case kGetObject:
            if (r.params.empty() || r.params[0] != kLiveViewHandle) break;
            if (int delay = frameDelayMs_.load(); delay > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            note(line + " GetObject live view");
            respondWithData(liveViewObject());
            // Raised after the sends are over, so a reader of the counter does not count a picture
            // that is still being written.
            ++picturesSent_;
            return;
        default:
            break;
    }
    note(line + " not supported");
    respond(kNotSupported);
}

// The fields have no tags, so the host finds them by order and size alone; an added or dropped
// field shifts everything behind it. The control operations are announced in extDeviceInfo()
// instead.
std::vector<uint8_t> PtpIpPeer::deviceInfo() const {
    Bytes d;
    d.u16(100);  // standard version
    d.u32(0x11);
    d.u16(100);
    d.text("");
    d.u16(0);  // functional mode
    d.codes(
        {kGetDeviceInfo, kOpenSession, kCloseSession, kGetObjectInfo, kGetObject, kSdioConnect, kSdioExtDeviceInfo});
    d.codes({});        // events
    d.codes({});        // properties
    d.codes({0x3801});  // capture formats: JPEG
    d.codes({0x3801});  // image formats
    d.text("Vistrel");  // manufacturer: the vendor extension id above picks the family
    d.text("Vistrel Peer");
    d.text("1.00");
    d.text("VP0001");
    return d.b;
}

std::vector<uint8_t> PtpIpPeer::extDeviceInfo() const {
    Bytes d;
    d.u16(0x00C8);
    // Operations first, then properties, as the family lists them.
    std::vector<uint16_t> codes = {kControlDeviceA, kControlDeviceB, kAllDevicePropData, kZoom, kFocusPress,
                                   kShutterPress,   kStatus,         kLiveViewSize};
    for (uint16_t code : properties_.codes()) codes.push_back(code);
    d.codes(codes);
    return d.b;
}

std::vector<uint8_t> PtpIpPeer::allPropertyData() const {
    Bytes d;
    // The 5 stands for the entries written by hand below: zoom, two buttons, status and live-view
    // size. It must change with them, or the host would stop early or read past the last entry.
    d.u32(5 + static_cast<uint32_t>(properties_.codes().size()));
    d.u32(0);
    const uint32_t focal = static_cast<uint32_t>(focalMm_.load()) * kMicrons;
    // Zoom: UINT32, a range in millionths of a millimetre.
    d.u16(kZoom);
    d.u16(0x0006);
    d.u8(1);
    d.u8(1);
    d.u32(kMinFocalMm * kMicrons);
    d.u32(focal);
    // Form 1 is a range: minimum, maximum and step follow. The step of one millimetre matches what
    // one press in controlB() moves.
    d.u8(1);
    d.u32(kMinFocalMm * kMicrons);
    d.u32(kMaxFocalMm * kMicrons);
    d.u32(kMicrons);
    // The two buttons and the status word: UINT16 without a form.
    for (uint16_t property : {kFocusPress, kShutterPress, kStatus}) {
        d.u16(property);
        d.u16(0x0004);
        d.u8(1);
        d.u8(property == kStatus ? 0 : 1);
        const uint16_t value = property == kStatus ? 0 : 1;
        d.u16(value);
        d.u16(value);
        d.u8(0);
    }
    // The live-view size: UINT8, an enumeration of the three sizes.
    d.u16(kLiveViewSize);
    d.u16(0x0002);
    d.u8(1);
    d.u8(1);
    d.u8(kInitialLiveViewSize);
    d.u8(static_cast<uint32_t>(liveViewSize_.load()));
    // Form 2 is an enumeration: a 16-bit count, then the values, the same 1 to 3 that controlA()
    // accepts.
    d.u8(2);
    d.u16(3);
    for (uint32_t size = 1; size <= 3; ++size) d.u8(size);
    d.append(properties_.descriptions());
    return d.b;
}

// Announces the same width and height that liveViewObject() renders. As in deviceInfo(), fields
// are found by position, so the zero fields must stay.
std::vector<uint8_t> PtpIpPeer::objectInfo() const {
    Bytes d;
    d.u32(0x00010001);  // storage
    d.u16(0x3801);      // JPEG
    d.u16(0);
    d.u32(0x40000);  // compressed size, a guess the driver does not rely on
    d.u16(0);
    d.u32(0);
    d.u32(0);
    d.u32(0);
    d.u32(static_cast<uint32_t>(width_));
    d.u32(static_cast<uint32_t>(height_));
    d.u32(24);
    d.u32(0);
    d.u16(0);
    d.u32(0);
    d.u32(0);
    d.text("LiveView.JPG");
    d.text("");
    d.text("");
    d.text("");
    return d.b;
}

// The scene through the peer's lens, scaled up to the picture size: [u32 8][u32 length][JPEG].
std::vector<uint8_t> PtpIpPeer::liveViewObject() {
    Picture& p = *picture_;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
    SimulatedScene::Optics optics;
    // At the shortest focal length the magnification is 1.0; at twice that length it is 2.0.
    optics.magnification = static_cast<double>(focalMm_) / kMinFocalMm;
    optics.defocus = focused_ ? 0.0 : 4.0;
    char clock[16];
    // Minutes and seconds since the peer was constructed, drawn into the picture: 75.5 s gives
    // "01:15.50".
    std::snprintf(clock, sizeof clock, "%02d:%05.2f", static_cast<int>(seconds) / 60 % 60, std::fmod(seconds, 60.0));
    p.scene.render(seconds, optics, clock, p.frame.data());

    p.scaled.resize(static_cast<size_t>(width_) * height_ * 3);
    for (int y = 0; y < height_; ++y) {
        // Picks the nearest source row without blending. Row 0 of the output takes the last stored
        // row, which is the top of the picture; at twice the source height, output rows 0 and 1
        // both come from it.
        const int sy = SimulatedScene::kHeight - 1 - y * SimulatedScene::kHeight / height_;  // bottom-up source
        const uint8_t* row = p.frame.data() + static_cast<size_t>(sy) * SimulatedScene::kStride;
        uint8_t* out = p.scaled.data() + static_cast<size_t>(y) * width_ * 3;
        for (int x = 0; x < width_; ++x) std::memcpy(out + x * 3, row + (x * SimulatedScene::kWidth / width_) * 3, 3);
    }
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(p.encoder, p.scaled.data(), width_, width_ * 3, height_, TJPF_BGR, &jpeg, &size, TJSAMP_420, 80, 0);
    Bytes d;
    d.u32(8);
    d.u32(static_cast<uint32_t>(size));
    // The encoder allocates the JPEG buffer itself, so the bytes are copied into the reply, and
    // into sentJpegs_ if wanted, before tjFree() releases them.
    d.b.insert(d.b.end(), jpeg, jpeg + size);
    {
        std::lock_guard lock(mutex_);
        // Keeps the first 300 pictures and ignores later ones, which bounds the memory a long run
        // takes.
        if (keepJpegs_ && sentJpegs_.size() < 300) sentJpegs_.emplace_back(jpeg, jpeg + size);
    }
    tjFree(jpeg);
    return d.b;
}

// Starts a fresh collection: pictures kept earlier are dropped.
void PtpIpPeer::keepSentJpegs() {
    std::lock_guard lock(mutex_);
    keepJpegs_ = true;
    sentJpegs_.clear();
}

std::vector<std::vector<uint8_t>> PtpIpPeer::sentJpegs() const {
    std::lock_guard lock(mutex_);
    return sentJpegs_;
}

// Set a value outright: the zoom jumps to its target focal length.
void PtpIpPeer::controlA(uint16_t property, const std::vector<uint8_t>& data) {
    std::string line = hex(kControlDeviceA) + " SetControlDeviceA " + hex(property);
    // Properties known to properties_ take precedence over the built-in ones here and in
    // controlB().
    if (properties_.has(property)) {
        line += properties_.set(property, data);
    } else if (property == kZoom && data.size() >= 4) {
        // The division drops fractions of a millimetre: 50900000 becomes 50. A value outside the
        // range leaves the focal length as it was, and the log line shows the one still in force.
        const int mm = static_cast<int>(le32(data.data()) / kMicrons);
        if (mm >= kMinFocalMm && mm <= kMaxFocalMm) focalMm_ = mm;
        line += " focal=" + std::to_string(focalMm_.load()) + "mm";
    } else if (property == kLiveViewSize && !data.empty()) {
        if (data[0] >= 1 && data[0] <= 3) liveViewSize_ = data[0];
        line += " live-view size=" + std::to_string(liveViewSize_.load());
    } else if (!data.empty()) {
        line += " value=" + std::to_string(data.size() >= 2 ? le16(data.data()) : data[0]);
    }
    note(line);
}

// Press a button: the zoom moves one millimetre, the focus button focuses while held.
void PtpIpPeer::controlB(uint16_t property, const std::vector<uint8_t>& data) {
    std::string line = hex(kControlDeviceB) + " SetControlDeviceB " + hex(property);
    if (properties_.has(property)) {
        line += properties_.step(property, data);
    } else if (property == kZoom && !data.empty()) {
        // The byte is a signed direction: 0x01 is up, 0xFF is -1 and so down, and other values do
        // not move the zoom.
        const int step = data[0] == 0x01 ? 1 : data[0] == 0xFF ? -1 : 0;
        // Clamped, so a press at either end of the range leaves the zoom there.
        focalMm_ = std::clamp(focalMm_.load() + step, kMinFocalMm, kMaxFocalMm);
        focused_ = false;  // a new focal length needs focusing again
        line += std::string(step > 0 ? " step up" : " step down") + " focal=" + std::to_string(focalMm_.load()) + "mm";
    } else if (property == kFocusPress && data.size() >= 2) {
        const uint16_t value = le16(data.data());
        // Value 2 is the press and brings the picture into focus at once. The release, 1, is only
        // logged: focused_ stays set until a zoom step clears it.
        if (value == 2) focused_ = true;
        line += value == 2 ? " autofocus press" : value == 1 ? " autofocus release" : " value=" + std::to_string(value);
    } else if (!data.empty()) {
        line += " value=" + std::to_string(data.size() >= 2 ? le16(data.data()) : data[0]);
    }
    note(line);
}

}  // namespace vistrel::test
