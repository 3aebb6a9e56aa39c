#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "camera/DeviceRecord.h"
#include "camera/sdk/CameraSdk.h"

namespace vistrel {

// Looks for a camera that went away until it comes back or the time is up: the same network
// address, or for a listed camera the same record, else a listed camera of the same name (a
// USB camera plugged in again gets another port). The search runs on a thread of its own, so
// the front end (the window, the command line, the stream) stays responsive while a camera
// does not answer; the front end takes the opened camera on its own thread and hands it to
// its CameraConnection.
class CameraReconnect {
public:
    struct Timing {
        std::chrono::milliseconds interval{2000};  // between two tries
        std::chrono::milliseconds limit{60000};    // from begin() to giving up
    };
    enum class State {
        Idle,      // no search
        Waiting,   // the camera has not come back yet
        Returned,  // the camera is open: takeCamera() hands it over
        GaveUp,    // the time is up
    };

    // `changed` runs on the search's thread after every try and at the end; it must not wait
    // for the front end's thread (it posts or pokes).
    explicit CameraReconnect(std::function<void()> changed);
    CameraReconnect(std::function<void()> changed, Timing timing);
    // Ends a search; a camera opened and not taken is closed again.
    ~CameraReconnect();

    CameraReconnect(const CameraReconnect&) = delete;
    CameraReconnect& operator=(const CameraReconnect&) = delete;

    // The front end's thread: starts looking for `camera`, ending any search before.
    void begin(const DeviceRecord& camera);
    // The front end's thread: no more tries; back to Idle.
    void cancel();

    // Any thread.
    State state() const;
    // Whole seconds until the search gives up (0 when it does not run).
    int secondsLeft() const;
    int attempts() const;

    // The front end's thread, once Returned: the open camera's handle, now the caller's, and
    // its record; the search is Idle again. 0 in any other state.
    CdHandle takeCamera(DeviceRecord& record);

private:
    void search(DeviceRecord camera);
    // One try: true with the camera open.
    static bool openSameCamera(const DeviceRecord& camera, CdHandle& opened, DeviceRecord& found);
    void endSearch();

    const std::function<void()> changed_;
    const Timing timing_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    State state_ = State::Idle;
    bool cancelled_ = false;
    int attempts_ = 0;
    std::chrono::steady_clock::time_point giveUpAt_;
    CdHandle opened_ = 0;
    DeviceRecord openedRecord_;
    std::thread thread_;
};

}  // namespace vistrel
