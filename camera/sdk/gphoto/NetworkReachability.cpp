/*
 * Makes a bare TCP connection to the camera's command port and turns the outcome into a libgphoto2
 * code, sending no data. The port path becomes an IPv4 endpoint, a non-blocking socket starts
 * connecting to it, and poll() bounds the wait, which a blocking connect would leave to the
 * system's own timeout.
 */
#include "camera/sdk/gphoto/NetworkReachability.h"

#include <arpa/inet.h>
#include <gphoto2/gphoto2-port-result.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "camera/sdk/gphoto/NetworkAddress.h"

namespace vistrel {

namespace {

constexpr int kDefaultCommandPort = 15740;  // the library's, when the path names none

// The IPv4 address and command port of a checked port path.
bool commandEndpoint(const std::string& portPath, sockaddr_in& endpoint) {
    const std::string rest = portPath.substr(std::string(NetworkAddress::kScheme).size());
    const size_t colon = rest.find(':');
    const std::string host = rest.substr(0, colon);
    int port = kDefaultCommandPort;
    // atoi stops at the second colon, so "15740:15741" gives 15740 and the event port is ignored.
    if (colon != std::string::npos) port = std::atoi(rest.c_str() + colon + 1);
    endpoint = {};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(static_cast<uint16_t>(port));
    return port > 0 && port <= 65535 && ::inet_aton(host.c_str(), &endpoint.sin_addr) != 0;
}

int connectWithin(int fd, const sockaddr_in& endpoint, std::chrono::milliseconds limit) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&endpoint), sizeof endpoint) == 0) return GP_OK;
    // EINPROGRESS is the normal answer of a non-blocking connect; any other error means the
    // attempt has already failed.
    if (errno != EINPROGRESS) return GP_ERROR_IO;
    pollfd waiting{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return GP_ERROR_TIMEOUT;
    // The socket also turns ready when the connection fails, so only SO_ERROR tells a refusal from
    // success.
    int error = 0;
    socklen_t size = sizeof error;
    if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) return GP_ERROR_IO;
    return GP_OK;
}

}  // namespace

int networkCameraAnswers(const std::string& portPath, std::chrono::milliseconds limit) {
    sockaddr_in endpoint;
    if (!commandEndpoint(portPath, endpoint)) return GP_ERROR_BAD_PARAMETERS;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return GP_ERROR_IO;
    const int result = connectWithin(fd, endpoint, limit);
    ::close(fd);
    return result;
}

}  // namespace vistrel
