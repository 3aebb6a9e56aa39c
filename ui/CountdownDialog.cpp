#include "ui/CountdownDialog.h"

#include "ui/UiText.h"

#include "app/AppSettings.h"
#include "app/Beep.h"
#include "app/LanguageTable.h"
#include "ui/ThemedButton.h"

#include <QLabel>
#include <QProgressBar>

#include <algorithm>

namespace vistrel {

namespace {

constexpr int kProgress = 1027;
constexpr int kRemainingText = 1028;

}  // namespace

CountdownDialog::CountdownDialog(const AppSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings), builder_(this, 134), beep_(&vistrel::beep) {
    setWindowTitle(uiText("Pause before capture"));
    builder_.setControlText(kRemainingText, QStringLiteral("0 ") + uiText("seconds remain"));
    builder_.setControlText(2, uiText("Cancel"));
    builder_.setControlText(1, uiText("Start"));
    connect(builder_.button(1), &QPushButton::clicked, this, &CountdownDialog::accept);
    connect(builder_.button(2), &QPushButton::clicked, this, &CountdownDialog::reject);

    // A negative count (only a hand-edited profile can hold one) would never reach zero;
    // it counts as no pause at all.
    total_ = std::max(0, settings_.pause_interval);
    remaining_ = total_;
    // An empty 0..0 range would turn the bar into a busy indicator; keep it an empty bar.
    builder_.progressBar(kProgress)->setRange(0, std::max(total_, 1));
    updateDisplay();

    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &CountdownDialog::tick);
}

void CountdownDialog::showEvent(QShowEvent* event) {
    // The count starts when the dialog is run, not when it is made.
    if (!started_) {
        started_ = true;
        timer_.start();
    }
    QDialog::showEvent(event);
}

void CountdownDialog::updateDisplay() {
    builder_.setControlText(kRemainingText, QString::number(remaining_) + QLatin1Char(' ') + uiText("seconds remain"));
    builder_.progressBar(kProgress)->setValue(total_ - remaining_);
}

void CountdownDialog::tick() {
    if (remaining_ == 0 || --remaining_ == 0) {
        timer_.stop();
        if (settings_.beep != 0 && beep_) beep_(900, 200);
        QDialog::accept();
        return;
    }
    updateDisplay();
}

void CountdownDialog::accept() {
    timer_.stop();
    QDialog::accept();
}

void CountdownDialog::reject() {
    timer_.stop();
    QDialog::reject();
}

}  // namespace vistrel
