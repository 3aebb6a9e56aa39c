/*
 * Drives the interval dialog through its own fields and buttons, from a total in seconds to four
 * texts and back. A test sets the total, may overwrite the texts, clicks a button and then reads
 * the result and the total. Only an accepted OK changes the total; a refusal, Reset or Cancel
 * leaves it alone. Prompts takes the place of the message box, so a refused OK is recorded and the
 * test runs on without anybody to answer it.
 */
#include "ui/IntervalDialog.h"

#include "tests/ui/TempLanguage.h"
#include "ui/ThemedButton.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <climits>

using vistrel::IntervalDialog;

namespace {

// The order is that of the text lists in shown() and type(), which pair texts and fields by
// position.
constexpr int kFields[] = {IntervalDialog::kDays, IntervalDialog::kHours, IntervalDialog::kMinutes,
                           IntervalDialog::kSeconds};

std::vector<QString> shown(IntervalDialog& d) {
    std::vector<QString> texts;
    for (int id : kFields) texts.push_back(d.builder().lineEdit(id)->text());
    return texts;
}

void type(IntervalDialog& d, const std::vector<QString>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) d.builder().lineEdit(kFields[i])->setText(texts[i]);
}

struct Prompts {
    std::vector<QString> texts;
    // The hook keeps the address of this object, so the object must stay in place for as long as a
    // click can call it.
    IntervalDialog::Prompt hook() {
        return [this](QWidget*, const QString& t) { texts.push_back(t); };
    }
};

}  // namespace

// The cases include the edges of each unit: 90061 = 86400 + 3600 + 60 + 1 gives one of each, and
// 2147483647 is 24855 days (2147472000) with 11647 seconds left, that is 3 h 14 min 7 s.
TEST(IntervalDialog, SplitsTheTotalAndOkGivesItBack) {
    const struct {
        int64_t total;  // as the caller's field holds it (read unsigned)
        std::vector<QString> fields;
    } cases[] = {
        {90061, {"1", "1", "1", "1"}}, {0, {"0", "0", "0", "0"}},     {120, {"0", "0", "2", "0"}},
        {300, {"0", "0", "5", "0"}},   {86400, {"1", "0", "0", "0"}}, {2147483647, {"24855", "3", "14", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        IntervalDialog d;
        Prompts prompts;
        d.setPrompt(prompts.hook());
        d.setTotalSeconds(static_cast<int32_t>(c.total));
        EXPECT_EQ(shown(d), c.fields);
        d.builder().button(1)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.totalSeconds(), c.total);
        EXPECT_TRUE(prompts.texts.empty());
    }
}

TEST(IntervalDialog, SpinRangesAndTextsFromTheLanguageFile) {
    TempLanguage language(
        "Set Interval=Intervall\ndays=Tage\nhours=Stunden\nminutes=Minuten\nReset=&Zurück\n"
        "Cancel=Abbrechen\n");
    IntervalDialog d;
    EXPECT_EQ(d.windowTitle(), "Intervall");
    EXPECT_EQ(d.builder().label(1058)->text(), "Tage");
    EXPECT_EQ(d.builder().label(1061)->text(), "seconds");  // key missing from the file
    EXPECT_EQ(d.builder().button(IntervalDialog::kReset)->text(), QString::fromUtf8("&Zurück"));
    EXPECT_EQ(d.builder().button(2)->text(), "Abbrechen");
    EXPECT_EQ(d.builder().button(1)->text(), "OK");
    // 24855 is the number of whole days in 2147483647 seconds; the other limits are one below the
    // next larger unit.
    const std::pair<int, int> spins[] = {{1052, 24855}, {1053, 23}, {1054, 59}, {1055, 59}};
    for (auto [id, max] : spins) {
        EXPECT_EQ(d.builder().spin(id)->minimum(), 0);
        EXPECT_EQ(d.builder().spin(id)->maximum(), max);
    }
}

// The first field that is empty, not a number or out of range stops OK, names its range and
// takes the focus; the caller's total stays.
TEST(IntervalDialog, RefusesTheFirstBadFieldWithItsRange) {
    // Each row names the field that must get the focus. The row with an empty day and 99 elsewhere
    // has four bad fields and expects only the first to be told; the hour of twenty nines is too
    // large even for 64 bits and must count as out of range.
    const struct {
        std::vector<QString> fields;
        int focus;
        const char* range;
    } cases[] = {
        {{"0", "24", "0", "0"}, IntervalDialog::kHours, "between 0 and 23"},
        {{"0", "0", "60", "0"}, IntervalDialog::kMinutes, "between 0 and 59"},
        {{"0", "0", "0", "60"}, IntervalDialog::kSeconds, "between 0 and 59"},
        {{"", "99", "99", "99"}, IntervalDialog::kDays, "between 0 and 24855"},
        {{"24856", "0", "0", "0"}, IntervalDialog::kDays, "between 0 and 24855"},
        {{"0", "5", "", "0"}, IntervalDialog::kMinutes, "between 0 and 59"},
        {{"0", "99999999999999999999", "0", "0"}, IntervalDialog::kHours, "between 0 and 23"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        IntervalDialog d;
        Prompts prompts;
        d.setPrompt(prompts.hook());
        d.setTotalSeconds(77);
        d.show();
        type(d, c.fields);
        d.builder().button(1)->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.totalSeconds(), 77);
        ASSERT_EQ(prompts.texts.size(), 1u);
        EXPECT_TRUE(prompts.texts[0].contains(c.range)) << prompts.texts[0].toStdString();
        // focusWidget() is the child that last got the focus within this dialog, so the test does
        // not depend on the window being active.
        EXPECT_EQ(d.focusWidget(), d.builder().lineEdit(c.focus));
    }
}

// A caller value beyond the signed range opens with too many days: OK is refused until they
// are brought into range.
TEST(IntervalDialog, CallerValueBeyondTheSignedRangeIsRefusedUntilFixed) {
    IntervalDialog d;
    Prompts prompts;
    d.setPrompt(prompts.hook());
    // The cast makes this -1, which the dialog reads as unsigned: 49710 days are 4294944000 s, and
    // the 23295 left are 6 h 28 min 15 s. Only the days are out of range, so correcting that field
    // alone is enough.
    d.setTotalSeconds(static_cast<int32_t>(4294967295u));
    EXPECT_EQ(shown(d), (std::vector<QString>{"49710", "6", "28", "15"}));
    d.builder().button(1)->click();
    EXPECT_EQ(prompts.texts.size(), 1u);
    EXPECT_NE(d.result(), QDialog::Accepted);
    d.builder().lineEdit(IntervalDialog::kDays)->setText("2");
    d.builder().button(1)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.totalSeconds(), 2 * 86400 + 6 * 3600 + 28 * 60 + 15);
}

TEST(IntervalDialog, LargestDaysWithMoreHoursStayWithinTheSignedRange) {
    IntervalDialog d;
    // Each field is within its range, but the sum is 2147472000 + 86399 = 2147558399, which is
    // 74752 too many for an int. OK accepts it and the total stops at INT_MAX.
    type(d, {"24855", "23", "59", "59"});
    d.builder().button(1)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.totalSeconds(), INT_MAX);
}

TEST(IntervalDialog, ResetZeroesTheFieldsButNotTheTotal) {
    {
        IntervalDialog d;
        d.setTotalSeconds(90061);
        d.builder().button(IntervalDialog::kReset)->click();
        EXPECT_EQ(shown(d), (std::vector<QString>{"0", "0", "0", "0"}));
        EXPECT_EQ(d.totalSeconds(), 90061);
        d.builder().button(2)->click();
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(d.totalSeconds(), 90061);
    }
    {
        IntervalDialog d;
        d.setTotalSeconds(90061);
        d.builder().button(IntervalDialog::kReset)->click();
        // The zeros that Reset put into the fields reach the total only through this OK.
        d.builder().button(1)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.totalSeconds(), 0);
    }
}
