/*
 * Steps the pre-capture countdown through its life: the dialog takes its length and beep switch
 * from AppSettings, each tick lowers the number shown and fills the bar, and the tick that uses up
 * the count accepts the dialog and beeps if asked to. Most tests call tick() by hand, so they do
 * not depend on time; one lets the real timer run. Leaving early by a button or by reject() must
 * end the dialog without a beep.
 */
#include "ui/CountdownDialog.h"

#include "app/AppSettings.h"
#include "tests/ui/TempLanguage.h"
#include "ui/ThemedButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <utility>
#include <vector>

using vistrel::AppSettings;
using vistrel::CountdownDialog;

namespace {

// Holds what a dialog under test depends on. The beep callback keeps a pointer to the fixture, so
// the fixture must outlive the dialogs it makes; the tests declare it first for that reason.
struct Fixture {
    TempLanguage language{"seconds remain=seconds remain\nPause before capture=Countdown\nStart=Go\nCancel=Stop it\n"};
    AppSettings settings;
    std::vector<std::pair<int, int>> beeps;

    std::unique_ptr<CountdownDialog> make(int interval, bool beep) {
        // The settings must be filled in before the dialog is constructed, since the constructor
        // is what receives them.
        settings.pause_interval = interval;
        settings.beep = beep ? 1 : 0;
        auto d = std::make_unique<CountdownDialog>(settings);
        d->setBeepFunction([this](int f, int ms) { beeps.emplace_back(f, ms); });
        return d;
    }
};

QString shown(CountdownDialog& d) { return d.builder().label(1028)->text(); }

int bar(CountdownDialog& d) { return d.builder().progressBar(1027)->value(); }

}  // namespace

TEST(CountdownDialog, CountsDownThenEndsWithOkAndBeep) {
    Fixture f;
    auto d = f.make(10, true);
    d->show();
    QProgressBar* progress = d->builder().progressBar(1027);
    EXPECT_EQ(progress->minimum(), 0);
    EXPECT_EQ(progress->maximum(), 10);
    EXPECT_EQ(shown(*d), "10 seconds remain");
    EXPECT_EQ(bar(*d), 0);
    // Nine ticks that must not end the dialog. The label counts down while the bar counts up:
    // after the first tick they stand at 9 and 1, after the ninth at 1 and 9.
    for (int left = 9; left >= 1; --left) {
        d->tick();
        EXPECT_EQ(shown(*d), QString("%1 seconds remain").arg(left));
        EXPECT_EQ(bar(*d), 10 - left);
        EXPECT_TRUE(f.beeps.empty());
        EXPECT_TRUE(d->isVisible());
    }
    d->tick();  // the tenth tick ends it
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    // Comparing the whole list also proves that there was a single beep, and none on the earlier
    // ticks.
    EXPECT_EQ(f.beeps, (std::vector<std::pair<int, int>>{{900, 200}}));
}

TEST(CountdownDialog, ShortAndOddIntervalsEndOnFirstTick) {
    struct Case {
        int interval;
        const char* text;
    };
    // A negative interval is shown as 0, not as "-5", and both 0 and -5 still wait for one tick
    // before they end.
    for (const Case& c : {Case{1, "1 seconds remain"}, Case{0, "0 seconds remain"}, Case{-5, "0 seconds remain"}}) {
        SCOPED_TRACE(c.interval);
        Fixture f;
        auto d = f.make(c.interval, false);
        d->show();
        EXPECT_EQ(shown(*d), c.text);
        EXPECT_EQ(bar(*d), 0);
        // An empty bar, not a busy indicator.
        EXPECT_GT(d->builder().progressBar(1027)->maximum(), d->builder().progressBar(1027)->minimum());
        d->tick();
        EXPECT_EQ(d->result(), QDialog::Accepted);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(f.beeps.empty());  // beep is off
    }
}

TEST(CountdownDialog, StartAcceptsWithoutBeepAndCancelRejects) {
    struct Case {
        int button;
        int result;
    };
    for (const Case& c : {Case{1, QDialog::Accepted}, Case{2, QDialog::Rejected}}) {
        Fixture f;
        auto d = f.make(10, true);
        // Queued before exec(), because exec() blocks; the click is delivered once its event loop
        // runs. Passing the dialog as context drops the call if the dialog is gone by then.
        QTimer::singleShot(0, d.get(), [&] { d->builder().button(c.button)->click(); });
        EXPECT_EQ(d->exec(), c.result);
        EXPECT_TRUE(f.beeps.empty());
        // The click arrives before the first tick, so the count is still at its full 10.
        EXPECT_EQ(d->remaining(), 10);
    }
}

TEST(CountdownDialog, EscapeRejects) {
    Fixture f;
    auto d = f.make(10, true);
    // QDialog answers the Escape key by calling reject(), so the test calls it directly.
    QTimer::singleShot(0, d.get(), [&] { d->reject(); });
    EXPECT_EQ(d->exec(), QDialog::Rejected);
    EXPECT_TRUE(f.beeps.empty());
}

// The timer drives the count by itself once the dialog runs.
TEST(CountdownDialog, TimerRunsTheCountWhenExecuted) {
    Fixture f;
    auto d = f.make(3, true);
    // Shortens the wait between ticks so that the three ticks pass quickly.
    d->setTickInterval(5);
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    // Keeps a count that never ends from hanging the test run: after 20 seconds it rejects the
    // dialog, so exec() returns and both expectations below fail.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        d->reject();
    });
    guard.start(20000);
    EXPECT_EQ(d->exec(), QDialog::Accepted);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(f.beeps.size(), 1u);
}

TEST(CountdownDialog, TextsComeFromLanguageFile) {
    Fixture f;
    auto d = f.make(4, false);
    EXPECT_EQ(d->windowTitle(), "Countdown");
    EXPECT_EQ(d->builder().button(1)->text(), "Go");
    EXPECT_EQ(d->builder().button(2)->text(), "Stop it");

    // Takes over from the fixture's language for dialogs made from here on. It has no entry for
    // the title, which brings out the fallback checked below.
    TempLanguage other("seconds remain=Sekunden\n");
    auto german = f.make(3, false);
    EXPECT_EQ(shown(*german), "3 Sekunden");
    EXPECT_EQ(german->windowTitle(), "Pause before capture");  // missing key: the key itself
}
