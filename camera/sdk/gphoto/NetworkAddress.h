#pragma once

#include <optional>
#include <string>

namespace vistrel {

// A network camera's address as libgphoto2's PTP/IP port takes it:
// "ptpip:A.B.C.D[:COMMANDPORT[:EVENTPORT]]", the address in numbers (the library resolves no
// names), ports from 1 to 65535. Both ports default to 15740 in the library.
struct NetworkAddress {
    static constexpr const char* kScheme = "ptpip:";

    // The port path for a user's entry, with or without the scheme; nothing when the entry is
    // not such an address.
    static std::optional<std::string> portPath(const std::string& entry);
    // True for a port path of a network camera.
    static bool isNetworkPort(const std::string& port);
};

}  // namespace vistrel
