#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vistrel {

// SIGTERM (a logout, `kill`), SIGHUP and SIGINT as a request to end the window the way Exit
// does. The handler only writes one byte into a pipe; `onEnd` then runs on the GUI thread. A
// second signal while the window is ending ends the process at once, as the signal's default
// would. One instance at a time; it restores the previous handlers when it goes.
class EndSignal : public QObject {
    Q_OBJECT
public:
    explicit EndSignal(std::function<void(int signal)> onEnd, QObject* parent = nullptr);
    ~EndSignal() override;

    EndSignal(const EndSignal&) = delete;
    EndSignal& operator=(const EndSignal&) = delete;

    // False when the pipe or a handler could not be set up.
    bool ready() const { return ready_; }

private:
    void readSignal();

    std::function<void(int)> onEnd_;
    int pipe_[2] = {-1, -1};
    bool ready_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vistrel
