#pragma once

#include <cstdint>

namespace vistrel {

// libgphoto2 keeps two things for the whole process without a lock of its own: libltdl's table
// of loaded driver modules (every listing loads all camera and port drivers, every camera's
// open and close loads and unloads its own) and the settings table (the PTP/IP host GUID, read
// and written by a network camera's open). GphotoSharedState.cpp defines the library's entry
// points to both in the executable, each under one process-wide lock, so that the library may
// open one camera on one thread while another lists or opens: nothing else an open does
// touches what another thread uses (each camera has its own Camera, port and context).
//
// The count of such calls made through the lock: 0 while the executable does not put its
// definitions first (then they are not in effect and the caller must serialise whole opens).
uint64_t gphotoSharedStateCallsLocked();

}  // namespace vistrel
