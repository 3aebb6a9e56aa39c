/*
 * Runs a search thread that waits, tries to open the lost camera and notifies the front end, until
 * a try succeeds, the time is up or the search is cancelled. The mutex guards the state, the
 * deadline and the opened handle, and is released during SDK calls and the callback. An opened
 * camera waits in `opened_` until takeCamera() claims it or endSearch() closes it.
 */
#include "camera/CameraReconnect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "camera/DeviceList.h"

namespace vistrel {

CameraReconnect::CameraReconnect(std::function<void()> changed) : CameraReconnect(std::move(changed), Timing{}) {}

CameraReconnect::CameraReconnect(std::function<void()> changed, Timing timing)
    : changed_(std::move(changed)), timing_(timing) {}

CameraReconnect::~CameraReconnect() { cancel(); }

void CameraReconnect::begin(const DeviceRecord& camera) {
    // The old thread must be joined first: assigning to a std::thread that is still joinable ends
    // the program.
    cancel();
    std::lock_guard lock(mutex_);
    cancelled_ = false;
    attempts_ = 0;
    state_ = State::Waiting;
    giveUpAt_ = std::chrono::steady_clock::now() + timing_.limit;
    thread_ = std::thread([this, camera] { search(camera); });
}

void CameraReconnect::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
    endSearch();
}

void CameraReconnect::endSearch() {
    // Joined without the mutex, which the search needs to finish. A try under way at cancel may
    // still open the camera, so the handle is looked at after the join and closed if nobody took
    // it.
    if (thread_.joinable()) thread_.join();
    CdHandle unclaimed = 0;
    {
        std::lock_guard lock(mutex_);
        unclaimed = opened_;
        opened_ = 0;
        state_ = State::Idle;
    }
    if (unclaimed != 0) CDCloseSource(unclaimed);
}

CameraReconnect::State CameraReconnect::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

int CameraReconnect::secondsLeft() const {
    std::lock_guard lock(mutex_);
    if (state_ != State::Waiting) return 0;
    const auto left = giveUpAt_ - std::chrono::steady_clock::now();
    // Rounded up, so 1.2 seconds left reads as 2; the floor of 0 covers a last try that runs past
    // the deadline.
    return std::max(0, static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count()));
}

int CameraReconnect::attempts() const {
    std::lock_guard lock(mutex_);
    return attempts_;
}

CdHandle CameraReconnect::takeCamera(DeviceRecord& record) {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::Returned) return 0;
    }
    // The join also waits for the final `changed_` call, so it is done before the mutex is taken.
    if (thread_.joinable()) thread_.join();  // it has ended: Returned is its last word
    std::lock_guard lock(mutex_);
    const CdHandle taken = opened_;
    record = openedRecord_;
    opened_ = 0;
    state_ = State::Idle;
    return taken;
}

void CameraReconnect::search(DeviceRecord camera) {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= giveUpAt_) {
            state_ = State::GaveUp;
            break;
        }
        // Cut to the deadline: with a 5 s limit and 2 s interval, quick tries start at about 2, 4
        // and 5 s.
        const auto next = std::min(now + timing_.interval, giveUpAt_);
        if (wake_.wait_until(lock, next, [this] { return cancelled_; })) return;
        ++attempts_;
        lock.unlock();
        CdHandle opened = 0;
        DeviceRecord found;
        const bool back = openSameCamera(camera, opened, found);
        lock.lock();
        // Tested before `cancelled_`, so that a camera opened during a cancel is recorded and
        // endSearch() can close it.
        if (back) {
            opened_ = opened;
            openedRecord_ = found;
            state_ = State::Returned;
            break;
        }
        if (cancelled_) return;
        // The callback may call state() or secondsLeft(), which lock this same mutex.
        lock.unlock();
        changed_();
        lock.lock();
    }
    lock.unlock();
    changed_();
}

bool CameraReconnect::openSameCamera(const DeviceRecord& camera, CdHandle& opened, DeviceRecord& found) {
    if (cdSucceeded(CDOpenSource(&camera, &opened)) && opened != 0) {
        found = camera;
        return true;
    }
    // A listed camera may come back at another place; no listing finds a network camera, whose
    // address is the camera itself.
    std::vector<DeviceRecord> listed;
    if (enumerateDevices(listed) != 0) return false;
    for (const DeviceRecord& candidate : listed) {
        // The identical record was already tried above.
        if (candidate.name() != camera.name() || std::memcmp(&candidate, &camera, sizeof candidate) == 0) continue;
        if (cdSucceeded(CDOpenSource(&candidate, &opened)) && opened != 0) {
            found = candidate;
            return true;
        }
    }
    return false;
}

}  // namespace vistrel
