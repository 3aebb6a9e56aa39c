#pragma once

#include <chrono>
#include <string>

namespace vistrel {

// Whether a network camera's command port takes a connection at all, asked before the camera is
// handed to libgphoto2: the library's PTP/IP set-up that fails (nothing listening, no route)
// keeps the character converters it opened, about 150 kB each time, and a camera that is away
// is asked every two seconds while it is looked for again.
//
// `portPath` is a checked "ptpip:A.B.C.D[:COMMANDPORT[:EVENTPORT]]" (NetworkAddress). Returns
// libgphoto2's codes: GP_OK when the port took the connection (it is closed again at once),
// GP_ERROR_IO when it was refused or had no route, GP_ERROR_TIMEOUT when nothing answered
// within `limit`. Any thread.
int networkCameraAnswers(const std::string& portPath, std::chrono::milliseconds limit);

}  // namespace vistrel
