#pragma once

#include "ui/DialogBuilder.h"

#include <QDialog>
#include <QTimer>

#include <functional>

namespace vistrel {

class AppSettings;

// Counts `pause_interval` seconds down before a recording starts. Ends with Accepted when
// the count runs out (with a beep when `beep` is on) or Start is pressed, with Rejected on
// Cancel, Escape or the close box.
class CountdownDialog : public QDialog {
    Q_OBJECT
public:
    explicit CountdownDialog(const AppSettings& settings, QWidget* parent = nullptr);

    using BeepFunction = std::function<void(int frequencyHz, int durationMs)>;
    void setBeepFunction(BeepFunction beep) { beep_ = std::move(beep); }
    // One second by default; tests shorten it.
    void setTickInterval(int ms) { timer_.setInterval(ms); }

    int remaining() const { return remaining_; }
    DialogBuilder& builder() { return builder_; }

public slots:
    // One timer period has passed.
    void tick();
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateDisplay();

    const AppSettings& settings_;
    DialogBuilder builder_;
    QTimer timer_;
    BeepFunction beep_;
    int total_ = 0;
    int remaining_ = 0;
    bool started_ = false;
};

}  // namespace vistrel
