/*
 * Drives the capture settings dialog through its own widgets and checks what it reads from an
 * AppSettings record and writes back to it. The dialog works on the record by reference: opening
 * tidies the output folder in place and the compressor chooser edits the options at once, while
 * the other fields wait for OK. Prompts, beeps, priority changes and sub-dialogs go through a set
 * of replaceable callbacks, which World fills with recorders and prepared answers. A test sets up
 * the record and World, builds the dialog, works the widgets, clicks button 1 (OK) or 2 (Cancel),
 * then compares the record and the recorded calls. Record and World have to be declared before the
 * dialog, which keeps using both.
 */
#include "ui/CaptureSettingsDialog.h"

#include "app/AppSettings.h"
#include "app/AutostartEntry.h"
#include "capture/CompressorCatalog.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/TempLanguage.h"
#include "tests/ui/WaitFor.h"
#include "ui/ThemedButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

using vistrel::AppSettings;
using vistrel::CaptureSettingsDialog;
using vistrel::ChooserOutcome;
using vistrel::CompressorCatalog;
using vistrel::CompressorOptions;
using vistrel::fourCC;
using D = vistrel::CaptureSettingsDialog;

namespace {

// What the fake chooser stores when it confirms, so a test can tell its choice from the options
// that were there before.
constexpr uint32_t kMjpg = fourCC("MJPG");

// Everything the dialog reaches outside itself, recorded.
struct World {
    std::vector<QString> prompts;
    // Message text first, caption second, in the order the callback receives them.
    std::vector<std::pair<QString, QString>> infos;
    std::vector<std::pair<int, int>> beeps;
    // Only noted down, so the test process keeps its own priority whatever a test selects.
    std::vector<int32_t> priorities;
    // The seconds handed in by the dialog, noted before the answer overwrites them.
    std::vector<int32_t> intervalCalls;
    std::optional<int32_t> intervalAnswer;                 // none: the interval dialog is cancelled
    std::vector<std::pair<QString, QString>> browseCalls;  // title, start
    // Empty until a test sets it, which the dialog takes as a cancelled browser.
    QString browseAnswer;
    // Copies taken on entry, before the fake edits the options, so the state at each run can be
    // compared afterwards.
    std::vector<CompressorOptions> chooserSaw;
    std::vector<int> chooserRates;
    std::vector<ChooserOutcome> chooserAnswers;  // one per call, then Cancelled

    // The lambdas hold this World's address, so it must stay where it is and outlive the dialog.
    // That also lets a test change an answer after the dialog is built. Callbacks not assigned
    // here, such as listSoundSources, keep their default.
    D::Services services() {
        D::Services s;
        s.prompt = [this](QWidget*, const QString& t) { prompts.push_back(t); };
        s.information = [this](QWidget*, const QString& t, const QString& c) { infos.emplace_back(t, c); };
        s.beep = [this](int f, int ms) { beeps.emplace_back(f, ms); };
        s.applyPriority = [this](int32_t p) { priorities.push_back(p); };
        // The seconds are passed in and out: false leaves them as they came, like a cancelled
        // dialog.
        s.editInterval = [this](QWidget*, int32_t& seconds) {
            intervalCalls.push_back(seconds);
            if (!intervalAnswer) return false;
            seconds = *intervalAnswer;
            return true;
        };
        s.browseFolder = [this](QWidget*, const QString& title, const QString& start) {
            browseCalls.emplace_back(title, start);
            return browseAnswer;
        };
        s.chooseCompressor = [this](CompressorOptions& options, int rate, QWidget*) {
            chooserSaw.push_back(options);
            chooserRates.push_back(rate);
            // The call is already in the list, so its index is the size minus one: with one
            // prepared answer, call 0 gets it and call 1 gets Cancelled.
            const size_t call = chooserSaw.size() - 1;
            const ChooserOutcome answer =
                call < chooserAnswers.size() ? chooserAnswers[call] : ChooserOutcome::Cancelled;
            // Cancelled and Fault leave the options alone, so options found cleared on a second
            // run were cleared by the dialog, not by this fake.
            if (answer == ChooserOutcome::Confirmed) {
                options.streamType = CompressorCatalog::kStreamVideo;
                options.codecFourcc = kMjpg;
                options.setFormatBlock({'m', 'j', 'p', 'e', 'g'});
            }
            return answer;
        };
        return s;
    }
};

// Flattens the record into one string, so a single comparison shows whether anything in it moved.
// It covers just the fields named here; time-lapse, motion, picture size and sound source are not
// among them, and a new field has to be added before the "nothing written" tests notice it.
std::string recordText(const AppSettings& s) {
    std::string t;
    // The braced list needs one common type, so a field that is not int32_t would not compile here
    // without a cast. The comma after each number keeps 1,23 apart from 12,3.
    for (int32_t v :
         {s.codec_fps, s.codec_quality, s.auto_aeaf, s.aeaf_interval, s.pause_before_capture, s.pause_interval,
          s.aeaf_on_start_capture, s.stop_capture, s.stop_capture_interval, s.beep, s.aeaf_after_zoom,
          s.frame_size_stats, s.frames_compensation, s.mark_artificial_frames, s.priority, s.codec_type})
        t += std::to_string(v) + ",";
    // Kept in a local so that the pointer and the size given to encodeHex come from the same live
    // array.
    const auto bytes = s.compressorOptions.toBytes();
    t += s.output_folder + "|" + s.file_format + "|" + AppSettings::encodeHex(bytes.data(), int(bytes.size()));
    return t;
}

// Tests type with setText, which passes by any validator on the field, so empty, non-numeric and
// out-of-range texts reach the check behind OK.
QLineEdit* edit(D& d, int id) { return d.builder().lineEdit(id); }
QCheckBox* box(D& d, int id) { return d.builder().checkBox(id); }

}  // namespace

TEST(CaptureSettingsDialog, OpensWithTheRecordsValues) {
    // Has to be in place before the dialog is built, since the title and captions are looked up
    // during construction. A key left out of it shows as the key text itself, as the AE/AF check
    // box below proves.
    TempLanguage language(
        "Capture Settings=Aufnahme\nQuality_6=Beste\nPriority_RealTime=Echtzeit\n"
        "Priority_High=Hoch\nPriority_Normal=Normal\nPriority_Low=Niedrig\nCalc=Re&chnen\n");
    World world;
    AppSettings s;  // defaults: quality 100 lies beyond the slider and shows as its last step
    s.auto_aeaf = 1;
    s.aeaf_interval = 45;
    s.pause_interval = 3;
    // The largest int32_t: the field must show it whole, which also needs the spin control's
    // maximum to be INT_MAX.
    s.stop_capture_interval = 2147483647;
    s.mark_artificial_frames = 1;
    s.output_folder = "  /data/video///  ";
    s.file_format = " take %h ";
    s.codec_type = 1;
    D d(s, nullptr, world.services());

    EXPECT_EQ(d.windowTitle(), "Aufnahme");
    EXPECT_EQ(d.builder().button(D::kAeAfCalc)->text(), "Re&chnen");
    EXPECT_EQ(d.builder().button(D::kStopCalc)->text(), "Re&chnen");
    // The ampersand marks the keyboard shortcut and is part of what text() returns.
    EXPECT_EQ(d.builder().button(D::kFps15)->text(), "&15");
    EXPECT_EQ(d.builder().checkBox(D::kAutoAeAf)->text(), "Auto AE/AF every");  // missing key
    EXPECT_EQ(edit(d, D::kAeAfInterval)->text(), "45");
    EXPECT_EQ(edit(d, D::kPauseInterval)->text(), "3");
    EXPECT_EQ(edit(d, D::kFps)->text(), "24");
    EXPECT_EQ(edit(d, D::kStopInterval)->text(), "2147483647");
    // Only AE/AF and mark frames are set above; the other seven expectations are the record's
    // defaults and change with them.
    const std::pair<int, bool> checks[] = {{D::kAutoAeAf, true},   {D::kPause, false},        {D::kStop, false},
                                           {D::kBeep, false},      {D::kAeAfOnStart, true},   {D::kAeAfAfterZoom, true},
                                           {D::kFrameStats, true}, {D::kCompensation, false}, {D::kMarkFrames, true}};
    for (auto [id, on] : checks) EXPECT_EQ(box(d, id)->isChecked(), on) << id;
    for (int spin : {D::kAeAfSpin, D::kPauseSpin, D::kStopSpin}) {
        EXPECT_EQ(d.builder().spin(spin)->minimum(), 1);
        EXPECT_EQ(d.builder().spin(spin)->maximum(), INT_MAX);
    }
    // The same upper limit that OK enforces on the frame rate.
    EXPECT_EQ(d.builder().spin(D::kFpsSpin)->maximum(), 1000);
    // 100 is clamped to 6, and the label's key is built from the clamped step, hence the text of
    // Quality_6.
    EXPECT_EQ(d.builder().slider(D::kQualitySlider)->value(), 6);
    EXPECT_EQ(d.builder().label(D::kQualityLabel)->text(), "Beste");
    QComboBox* priority = d.builder().comboBox(D::kPriority);
    ASSERT_EQ(priority->count(), 4);
    // The item data is what the record stores. The values do not follow the list order (Normal is
    // 32, Low is 64), so an index can't be worked out from a value by size; it has to be found by
    // its data.
    const std::pair<const char*, int> entries[] = {{"Echtzeit", 256}, {"Hoch", 128}, {"Normal", 32}, {"Niedrig", 64}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(priority->itemText(i), entries[i].first);
        EXPECT_EQ(priority->itemData(i).toInt(), entries[i].second);
    }
    EXPECT_EQ(priority->currentIndex(), 2);
    // The folder is trimmed in the record itself; the template is shown as it stands.
    EXPECT_EQ(s.output_folder, "/data/video");
    // The outer blanks go first, which exposes the three trailing slashes, and then those go too.
    EXPECT_EQ(edit(d, D::kOutputFolder)->text(), "/data/video");
    EXPECT_EQ(edit(d, D::kFileFormat)->text(), " take %h ");
    EXPECT_TRUE(d.builder().radioButton(D::kExternal)->isChecked());
    EXPECT_FALSE(d.builder().radioButton(D::kInternal)->isChecked());
    // Nothing else was touched on opening.
    EXPECT_TRUE(world.prompts.empty() && world.beeps.empty() && world.priorities.empty() && world.chooserSaw.empty());
}

TEST(CaptureSettingsDialog, OpeningEdgeValues) {
    // Columns: the record's priority, quality and folder, then the expected list index, slider
    // step and folder. Quality -7 is clamped to 0. Trailing blanks and slashes are stripped in any
    // mixture, so "a/ /" loses slash, blank and slash and becomes "a", but a root made of slashes
    // only keeps one.
    const struct {
        int32_t priority, quality;
        const char* folder;
        int selected, slider;
        const char* shownFolder;
    } cases[] = {
        {256, 0, "/", 0, 0, "/"},   {128, 3, "///", 1, 3, "/"},
        {64, -7, " ", 3, 0, ""},    {7, 6, "rel/dir/ ", 0, 6, "rel/dir"},  // an unknown class leaves the first entry
        {32, 1, "a/ /", 2, 1, "a"},  // the same form the recording uses, however often opened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        World world;
        // A new record for each row, because opening the dialog rewrites the folder in it.
        AppSettings s;
        s.priority = c.priority;
        s.codec_quality = c.quality;
        s.output_folder = c.folder;
        D d(s, nullptr, world.services());
        EXPECT_EQ(d.builder().comboBox(D::kPriority)->currentIndex(), c.selected);
        EXPECT_EQ(d.builder().slider(D::kQualitySlider)->value(), c.slider);
        // Looked up with the expected step rather than the stored quality, so -7 is checked
        // against Quality_0, in whatever language is loaded.
        EXPECT_EQ(d.builder().label(D::kQualityLabel)->text(),
                  QString::fromStdString(vistrel::LanguageTable::lookup("Quality_" + std::to_string(c.slider))));
        EXPECT_EQ(s.output_folder, c.shownFolder);
        EXPECT_TRUE(d.builder().radioButton(D::kInternal)->isChecked());
    }
}

// Only codec_type 1 is the external codec, in the dialog as in the viewfinder and the engine.
TEST(CaptureSettingsDialog, OnlyCodecTypeOneShowsTheExternalCodec) {
    // 2 and -1 are there to show that the test is for equality with 1, not for any nonzero value.
    for (int32_t codecType : {0, 1, 2, -1}) {
        SCOPED_TRACE(codecType);
        World world;
        AppSettings s;
        s.codec_type = codecType;
        D d(s, nullptr, world.services());
        EXPECT_EQ(d.builder().radioButton(D::kExternal)->isChecked(), codecType == 1);
        EXPECT_EQ(d.builder().radioButton(D::kInternal)->isChecked(), codecType != 1);
    }
}

// The viewfinder's threads and the AE/AF timer keep reading these three while the dialog is
// open and confirmed; both sides go through the shared accessors (a thread checker run shows
// any plain access as a race).
TEST(CaptureSettingsDialog, OkWritesTheFieldsOtherThreadsReadAtomically) {
    World world;
    AppSettings s;
    // Stops the reader's loop. It is atomic because this thread clears it while the other one
    // reads it.
    std::atomic<bool> reading{true};
    std::atomic<long> sum{0};
    // Started before the dialog is built, so the reads overlap its opening as well as its OK. The
    // results go into the atomic sum to give the loads a use.
    std::thread reader([&] {
        while (reading)
            sum += vistrel::loadShared(s.codec_type) + vistrel::loadShared(s.auto_aeaf) +
                   vistrel::loadShared(s.aeaf_interval);
    });
    D d(s, nullptr, world.services());
    d.builder().checkBox(D::kAutoAeAf)->setChecked(true);
    d.builder().lineEdit(D::kAeAfInterval)->setText("1001");
    // setChecked emits toggled but not clicked, so the compressor chooser does not run. A click()
    // here, with no compressor stored, would run the fake, get Cancelled and fall back to
    // Internal.
    d.builder().radioButton(D::kExternal)->setChecked(true);
    d.accept();
    reading = false;
    // The thread refers to this function's locals, so it must be joined before they go. The plain
    // reads below are free of races for the same reason: nothing else touches the record by then.
    reader.join();
    EXPECT_EQ(s.auto_aeaf, 1);
    EXPECT_EQ(s.aeaf_interval, 1001);
    EXPECT_EQ(s.codec_type, 1);
}

TEST(CaptureSettingsDialog, QualityLabelFollowsTheSlider) {
    World world;
    AppSettings s;
    D d(s, nullptr, world.services());
    // Installed after the dialog was built, so the expected texts can appear only if the label is
    // looked up again when the slider moves.
    TempLanguage language("Quality_0=Q zero\nQuality_2=Q two\n");
    d.builder().slider(D::kQualitySlider)->setValue(2);
    EXPECT_EQ(d.builder().label(D::kQualityLabel)->text(), "Q two");
    // A slider action, as a key press causes, takes another route than setValue; the label has to
    // follow both.
    d.builder().slider(D::kQualitySlider)->triggerAction(QSlider::SliderToMinimum);
    EXPECT_EQ(d.builder().label(D::kQualityLabel)->text(), "Q zero");
}

// The first bad field in the order AE/AF, countdown, frame rate, stop time refuses OK with
// its range; focus moves to it and nothing reaches the record.
TEST(CaptureSettingsDialog, OkRefusesTheFirstBadFieldAndLeavesTheRecord) {
    // The frame rate rows sit one below and one above the range, then empty and not a number.
    // 2147483648 is one more than an int32_t holds, so it must be refused and not wrap to a
    // negative value.
    const struct {
        int field;
        const char* text;
        const char* range;
    } cases[] = {
        {D::kFps, "0", "between 1 and 1000"},
        {D::kFps, "1001", "between 1 and 1000"},
        {D::kFps, "", "between 1 and 1000"},
        {D::kFps, "x", "between 1 and 1000"},
        {D::kAeAfInterval, "0", "between 1 and 2147483647"},
        {D::kPauseInterval, "2147483648", "between 1 and 2147483647"},
        {D::kStopInterval, "", "between 1 and 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.field) + " '" + c.text + "'");
        World world;
        AppSettings s;
        s.output_folder = "/keep";
        // Can be taken before the dialog opens because "/keep" has no blanks or trailing slash for
        // the opening to trim.
        const std::string before = recordText(s);
        D d(s, nullptr, world.services());
        // Shown so that isVisible below can tell a dialog that stayed open from one that closed.
        d.show();
        // These three edits are valid and recordText covers their fields, so a write made before
        // the range check would show up in the comparison.
        box(d, D::kBeep)->setChecked(true);
        d.builder().radioButton(D::kExternal)->setChecked(true);
        edit(d, D::kOutputFolder)->setText("/changed");
        // A later field is bad too: only the first one is named.
        if (c.field != D::kStopInterval) edit(d, D::kStopInterval)->setText("0");
        edit(d, c.field)->setText(QString::fromUtf8(c.text));
        // Button 1 is OK and button 2 is Cancel throughout these tests.
        d.builder().button(1)->click();
        EXPECT_TRUE(d.isVisible());
        // ASSERT rather than EXPECT, since the next line indexes the list.
        ASSERT_EQ(world.prompts.size(), 1u);
        EXPECT_TRUE(world.prompts[0].contains(c.range)) << world.prompts[0].toStdString();
        // AE/AF, countdown and stop time share one range text, so for those rows it is the focus
        // that proves which field was named.
        EXPECT_EQ(d.focusWidget(), edit(d, c.field));
        EXPECT_EQ(recordText(s), before);
        EXPECT_TRUE(world.priorities.empty());
    }
}

TEST(CaptureSettingsDialog, OkWritesEveryFieldAndAppliesThePriorityBeforeTheLastFour) {
    World world;
    AppSettings s;
    D d(s, nullptr, world.services());
    // Three of the four sit on a limit of their range, so the limits themselves must be accepted.
    const std::pair<int, const char*> numbers[] = {
        {D::kAeAfInterval, "61"}, {D::kPauseInterval, "2147483647"}, {D::kFps, "1000"}, {D::kStopInterval, "1"}};
    for (auto [id, value] : numbers) edit(d, id)->setText(value);
    // The two boxes left clear are on by default, so the test also proves that clearing a box is
    // written and not just checking one.
    for (int id : {D::kAutoAeAf, D::kPause, D::kStop, D::kBeep, D::kAeAfOnStart, D::kAeAfAfterZoom, D::kFrameStats,
                   D::kCompensation, D::kMarkFrames})
        box(d, id)->setChecked(id != D::kAeAfOnStart && id != D::kFrameStats);
    d.builder().slider(D::kQualitySlider)->setValue(1);
    // Entry 3 is Low; the record must get its data, 64, and not the index.
    d.builder().comboBox(D::kPriority)->setCurrentIndex(3);
    edit(d, D::kOutputFolder)->setText("  /rec/  ");
    edit(d, D::kFileFormat)->setText("  %Y take  ");
    d.builder().radioButton(D::kExternal)->setChecked(true);

    d.builder().button(1)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);

    EXPECT_EQ(s.aeaf_interval, 61);
    EXPECT_EQ(s.pause_interval, 2147483647);
    EXPECT_EQ(s.codec_fps, 1000);
    EXPECT_EQ(s.stop_capture_interval, 1);
    EXPECT_EQ(s.codec_quality, 1);
    EXPECT_EQ(s.auto_aeaf, 1);
    EXPECT_EQ(s.pause_before_capture, 1);
    EXPECT_EQ(s.stop_capture, 1);
    EXPECT_EQ(s.beep, 1);
    EXPECT_EQ(s.aeaf_on_start_capture, 0);
    EXPECT_EQ(s.aeaf_after_zoom, 1);
    EXPECT_EQ(s.frame_size_stats, 0);
    EXPECT_EQ(s.frames_compensation, 1);
    EXPECT_EQ(s.mark_artificial_frames, 1);
    EXPECT_EQ(s.priority, 64);
    EXPECT_EQ(s.output_folder, "/rec/");  // blanks go; the separator goes on the next opening
    EXPECT_EQ(s.file_format, "%Y take");
    EXPECT_EQ(s.codec_type, 1);
    // Exactly one call: the priority is not applied while the list is being changed or a second
    // time on closing.
    EXPECT_EQ(world.priorities, std::vector<int32_t>{64});
}

// The priority is applied after the first group of fields is written and before codec type,
// beep and the automatic stop are.
TEST(CaptureSettingsDialog, PriorityIsAppliedBetweenTheTwoGroupsOfWrites) {
    World world;
    AppSettings s;
    D::Services services = world.services();
    std::string seen;
    // Replaces the recorder with one that takes a snapshot of the record at the moment of the
    // call, the only way to see the order of the writes. It has to be set before the services are
    // handed to the dialog.
    services.applyPriority = [&](int32_t p) {
        seen = std::to_string(p) + " fps=" + std::to_string(s.codec_fps) + " folder=" + s.output_folder +
               " type=" + std::to_string(s.codec_type) + " beep=" + std::to_string(s.beep) +
               " stop=" + std::to_string(s.stop_capture) + "/" + std::to_string(s.stop_capture_interval);
    };
    D d(s, nullptr, services);
    edit(d, D::kFps)->setText("30");
    edit(d, D::kStopInterval)->setText("9");
    edit(d, D::kOutputFolder)->setText("/x");
    box(d, D::kBeep)->setChecked(true);
    box(d, D::kStop)->setChecked(true);
    d.builder().radioButton(D::kExternal)->setChecked(true);
    d.builder().comboBox(D::kPriority)->setCurrentIndex(1);
    d.builder().button(1)->click();
    // Frame rate and folder already hold the new values, while codec type, beep and both stop
    // fields still hold the defaults. 128 is entry 1, High.
    EXPECT_EQ(seen, "128 fps=30 folder=/x type=0 beep=0 stop=0/300");
    // The second group does arrive once the callback has returned.
    EXPECT_EQ(s.codec_type, 1);
    EXPECT_EQ(s.stop_capture_interval, 9);
}

TEST(CaptureSettingsDialog, CancelWritesNothing) {
    World world;
    AppSettings s;
    s.output_folder = "/videos/";
    D d(s, nullptr, world.services());
    const std::string opened = recordText(s);  // after the folder's trimming
    EXPECT_EQ(s.output_folder, "/videos");
    // Each control changed from here on stands for a field that recordText includes, so a write by
    // Cancel could not go unnoticed.
    edit(d, D::kFps)->setText("5");
    box(d, D::kStop)->setChecked(true);
    d.builder().comboBox(D::kPriority)->setCurrentIndex(0);
    d.builder().radioButton(D::kExternal)->setChecked(true);
    d.builder().button(2)->click();
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_EQ(recordText(s), opened);
    EXPECT_TRUE(world.priorities.empty());
}

// The time-lapse and the motion trigger: shown from the record, written by OK within their
// ranges, and never both on.
TEST(CaptureSettingsDialog, TimeLapseAndMotionTriggerRows) {
    World world;
    AppSettings s;
    s.timelapse = 1;
    s.timelapse_interval = 30;
    s.motion_sensitivity = 70;
    s.motion_pre_roll = 3;
    s.motion_post_roll = 8;
    D d(s, nullptr, world.services());
    EXPECT_TRUE(box(d, D::kTimeLapse)->isChecked());
    EXPECT_FALSE(box(d, D::kMotion)->isChecked());
    EXPECT_EQ(edit(d, D::kTimeLapseInterval)->text(), "30");
    EXPECT_EQ(edit(d, D::kSensitivity)->text(), "70");
    EXPECT_EQ(edit(d, D::kPreRoll)->text(), "3");
    EXPECT_EQ(edit(d, D::kPostRoll)->text(), "8");

    // A user's click on one box has to clear the other; both changes stay in the widgets until OK.
    box(d, D::kMotion)->click();
    EXPECT_FALSE(box(d, D::kTimeLapse)->isChecked());
    // Each value lies one step outside its range: 86401 is one second more than a day, while 86400
    // is accepted. Post-roll must be at least 1, though pre-roll may be 0.
    const struct {
        int field;
        const char* refused;
    } ranges[] = {{D::kTimeLapseInterval, "86401"}, {D::kSensitivity, "0"}, {D::kPostRoll, "0"}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.refused);
        const QString kept = edit(d, r.field)->text();
        edit(d, r.field)->setText(r.refused);
        d.builder().button(1)->click();
        // A QDialog's result starts as Rejected, so this means that OK did not accept; it does not
        // mean that the dialog was cancelled.
        EXPECT_EQ(d.result(), QDialog::Rejected);
        EXPECT_EQ(s.motion_trigger, 0);
        // Put back, so that the next row is refused for its own field and the final OK can
        // succeed.
        edit(d, r.field)->setText(kept);
    }
    // The upper end of one range and the lower end of another, both accepted.
    edit(d, D::kSensitivity)->setText("100");
    edit(d, D::kPreRoll)->setText("0");
    d.builder().button(1)->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Switched off by the click on the motion box, while the interval stays at 30 for the next
    // time it is switched on.
    EXPECT_EQ(s.timelapse, 0);
    EXPECT_EQ(s.timelapse_interval, 30);
    EXPECT_EQ(s.motion_trigger, 1);
    EXPECT_EQ(s.motion_sensitivity, 100);
    EXPECT_EQ(s.motion_pre_roll, 0);
    EXPECT_EQ(s.motion_post_roll, 8);
}

TEST(CaptureSettingsDialog, CalcButtonsEditTheirOwnField) {
    // Columns: the button, its field, the text before, the sub-dialog's answer, the seconds it
    // must be given and the text after. 4294967295 is parsed as unsigned and handed over as
    // int32_t, where the same 32 bits read as -1.
    const struct {
        int button, field;
        const char* before;
        std::optional<int32_t> answer;
        int32_t passed;
        const char* after;
    } cases[] = {
        {D::kAeAfCalc, D::kAeAfInterval, "", 0, 0, "1"},  // an empty field opens at zero; zero becomes 1
        {D::kPauseCalc, D::kPauseInterval, "90061", 3600, 90061, "3600"},
        {D::kStopCalc, D::kStopInterval, "4294967295", 5, -1, "5"},         // read unsigned
        {D::kStopCalc, D::kStopInterval, "300", std::nullopt, 300, "300"},  // cancelled
        {D::kTimeLapseCalc, D::kTimeLapseInterval, "10", 86400, 10, "86400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        World world;
        world.intervalAnswer = c.answer;
        AppSettings s;
        D d(s, nullptr, world.services());
        edit(d, c.field)->setText(c.before);
        d.builder().button(c.button)->click();
        // One call with one value, so a button can't open the sub-dialog twice or pass another
        // field's number.
        EXPECT_EQ(world.intervalCalls, std::vector<int32_t>{c.passed});
        EXPECT_EQ(edit(d, c.field)->text(), c.after);
    }
}

TEST(CaptureSettingsDialog, PresetsBeepHelpAndFolderBrowser) {
    // The doubled backslash puts the two characters \n into the language file, and the dialog must
    // turn them into a line break. The single ones just end the entries.
    TempLanguage language("FormatHelp=Codes:\\n%Y year\nFileFormat2=Name format\nSelect a folder=Pick one\n");
    World world;
    AppSettings s;
    s.output_folder = "/start";
    D d(s, nullptr, world.services());
    // The field opens at 24, so with 24 last each click has to change the text; pressing it first
    // would prove nothing.
    for (auto [id, text] : {std::pair{D::kFps15, "15"}, std::pair{D::kFps30, "30"}, std::pair{D::kFps24, "24"}}) {
        d.builder().button(id)->click();
        EXPECT_EQ(edit(d, D::kFps)->text(), text);
    }
    box(d, D::kBeep)->click();  // checks it: one test beep
    box(d, D::kBeep)->click();  // clears it: silence
    EXPECT_EQ(world.beeps, (std::vector<std::pair<int, int>>{{900, 200}}));

    d.builder().button(D::kFormatHelp)->click();
    ASSERT_EQ(world.infos.size(), 1u);
    EXPECT_EQ(world.infos[0].first, "Codes:\n%Y year");
    EXPECT_EQ(world.infos[0].second, "Name format");

    d.builder().button(D::kBrowse)->click();  // cancelled
    // The start folder is "/start" on this second run too, so the cancelled first run did not
    // empty it.
    world.browseAnswer = "/picked/here";
    d.builder().button(D::kBrowse)->click();
    EXPECT_EQ(world.browseCalls,
              (std::vector<std::pair<QString, QString>>{{"Pick one", "/start"}, {"Pick one", "/start"}}));
    EXPECT_EQ(edit(d, D::kOutputFolder)->text(), "/picked/here");
    EXPECT_EQ(s.output_folder, "/start");  // only OK writes it
}

TEST(CaptureSettingsDialog, ExternalRadioRunsTheChooserOnlyWithoutACompressor) {
    // A handler of 0 means no compressor is stored. In the first row the fake would answer
    // Cancelled if it were called, so External staying checked also shows that the chooser did not
    // run.
    const struct {
        const char* name;
        uint32_t handler;
        std::vector<ChooserOutcome> answers;
        size_t calls;
        bool externalAfter;
        bool clearedBeforeSecond;
    } cases[] = {
        {"compressor chosen before", kMjpg, {}, 0, true, false},
        {"none, user confirms", 0, {ChooserOutcome::Confirmed}, 1, true, false},
        {"none, user cancels", 0, {ChooserOutcome::Cancelled}, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.chooserAnswers = c.answers;
        AppSettings s;
        s.compressorOptions.codecFourcc = c.handler;
        D d(s, nullptr, world.services());
        // click() and not setChecked, because the chooser hangs on the user's click.
        d.builder().radioButton(D::kExternal)->click();
        EXPECT_EQ(world.chooserSaw.size(), c.calls);
        EXPECT_EQ(d.builder().radioButton(D::kExternal)->isChecked(), c.externalAfter);
        EXPECT_EQ(d.builder().radioButton(D::kInternal)->isChecked(), !c.externalAfter);
        EXPECT_EQ(s.codec_type, 0);  // only OK writes the type
    }
}

// Stored options that the chooser cannot show are cleared, blocks and all, and the chooser
// runs once more on the cleared record.
TEST(CaptureSettingsDialog, ChooserFaultClearsTheOptionsAndRunsItAgain) {
    for (bool fromExternal : {false, true}) {
        SCOPED_TRACE(fromExternal ? "External" : "Configure");
        World world;
        // The first answer is the fault; the second one settles what is left. By way of External
        // the rerun is cancelled, by way of Configure it is confirmed, so both endings are
        // covered.
        world.chooserAnswers = {ChooserOutcome::Fault,
                                fromExternal ? ChooserOutcome::Cancelled : ChooserOutcome::Confirmed};
        AppSettings s;
        s.compressorOptions.streamType = CompressorCatalog::kStreamVideo;
        // The External button runs the chooser only when this is 0. The other options are filled
        // in either way, so there is something to clear even then.
        s.compressorOptions.codecFourcc = fromExternal ? 0 : fourCC("H264");
        s.compressorOptions.keyFrameEvery = 12;
        s.compressorOptions.setFormatBlock({'g', 'o', 'n', 'e'});
        s.compressorOptions.setParmsBlock({'x', '=', '1'});
        D d(s, nullptr, world.services());
        if (fromExternal)
            d.builder().radioButton(D::kExternal)->click();
        else
            d.builder().button(D::kConfigure)->click();
        ASSERT_EQ(world.chooserSaw.size(), 2u);
        // The first run still gets the stored options; clearing them earlier would lose settings
        // that the chooser could have shown.
        EXPECT_EQ(world.chooserSaw[0].keyFrameEvery, 12u);
        const CompressorOptions& second = world.chooserSaw[1];
        const auto zero = CompressorOptions{}.toBytes();
        EXPECT_EQ(second.toBytes(), zero);
        // The two variable-length blocks are checked by themselves, besides the byte form above.
        EXPECT_TRUE(second.format.empty() && second.parms.empty());
        if (fromExternal) {
            EXPECT_TRUE(d.builder().radioButton(D::kInternal)->isChecked());
            // The clearing is done in the record itself and stays, although the second run was
            // cancelled and OK was never pressed.
            EXPECT_EQ(s.compressorOptions.toBytes(), zero);
        } else {
            EXPECT_EQ(s.compressorOptions.codecFourcc, kMjpg);  // the second run's choice
        }
    }
}

// The chooser checks the encoder at the rate the recording would have: the FPS field's when
// the dialog would accept it, else the record's.
TEST(CaptureSettingsDialog, ChooserGetsTheRecordingRate) {
    // The record holds 30, not the default 24, so the fallback for "abc" and "0" is seen to come
    // from the record.
    for (auto [field, expected] :
         {std::pair{"15", 15}, std::pair{"1000", 1000}, std::pair{"abc", 30}, std::pair{"0", 30}}) {
        SCOPED_TRACE(field);
        World world;
        AppSettings s;
        s.codec_fps = 30;
        D d(s, nullptr, world.services());
        edit(d, D::kFps)->setText(field);
        d.builder().button(D::kConfigure)->click();
        EXPECT_EQ(world.chooserRates, std::vector<int>{expected});
    }
}

// The dialogs it opens belong to it, as it belongs to the main window.
TEST(CaptureSettingsDialog, IntervalDialogOpensWithTheSettingsDialogAsParent) {
    World world;
    AppSettings s;
    D::Services services = world.services();
    services.editInterval = nullptr;  // the real interval dialog
    D d(s, nullptr, services);
    d.show();
    QWidget* parent = nullptr;
    // The click below blocks in the modal dialog's event loop, so the timer has to be started
    // first and fires inside that loop. It notes the parent and rejects the dialog, which lets the
    // click return.
    QTimer::singleShot(50, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            parent = dialog->parentWidget();
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    d.builder().button(D::kAeAfCalc)->click();
    EXPECT_EQ(parent, &d);
}

// The picture size drop-down lists "320 x 240" and "Camera's own", shows the stored choice (an
// unknown stored value shows as 320 x 240, which is what it records at) and OK stores the pick.
TEST(CaptureSettingsDialog, PictureSizeShowsAndStoresTheChoice) {
    for (auto [stored, shown] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{9, 0}}) {
        SCOPED_TRACE(stored);
        World world;
        AppSettings s;
        s.picture_size = stored;
        D d(s, nullptr, world.services());
        QComboBox* sizes = d.builder().comboBox(D::kPictureSize);
        ASSERT_EQ(sizes->count(), 2);
        EXPECT_EQ(sizes->itemText(0), QString::fromStdString(vistrel::LanguageTable::lookup("PictureSize_Classic")));
        EXPECT_EQ(sizes->itemText(1), QString::fromStdString(vistrel::LanguageTable::lookup("PictureSize_Camera")));
        EXPECT_EQ(sizes->currentIndex(), shown);
        // Picks the other entry of the two, so OK has to change the value: a stored 9 shows as 0
        // and is saved as 1.
        sizes->setCurrentIndex(1 - shown);
        d.builder().button(1)->click();
        EXPECT_EQ(s.picture_size, 1 - shown);
    }
}

// A sound server that hangs does not hold the dialog up: it opens with "None" and the stored
// source by its name, and lists the sources by their descriptions once the server answers, the
// stored one chosen, or the user's own choice when one was made meanwhile.
TEST(CaptureSettingsDialog, SoundSourcesAreListedWhenTheServerAnswers) {
    for (const bool userChoseMeanwhile : {false, true}) {
        SCOPED_TRACE(userChoseMeanwhile);
        std::atomic<bool> answer{false};
        World world;
        D::Services services = world.services();
        // Blocks until the test releases it, standing in for the hung server. The dialog's
        // constructor returns all the same, so the call must not be waited for there; the flag is
        // atomic because another thread may be reading it.
        services.listSoundSources = [&answer] {
            while (!answer.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return std::vector<vistrel::SoundSourceInfo>{{"mic", "Built-in microphone", 48000, 2},
                                                         {"sine", "Sine source at 440 Hz", 44100, 1}};
        };
        AppSettings s;
        s.sound_source = "sine";
        D d(s, nullptr, services);
        QComboBox* sound = d.builder().comboBox(D::kSound);
        ASSERT_EQ(sound->count(), 2);
        EXPECT_EQ(sound->itemText(1), "sine");
        // The item data is the source's name, and it is by this, not by the visible text, that the
        // choice can be found again when descriptions replace the names.
        EXPECT_EQ(sound->currentData().toString(), "sine");
        if (userChoseMeanwhile) sound->setCurrentIndex(0);  // None
        answer.store(true);
        // None plus the two sources. The list is refilled some time after the answer, so the test
        // waits for the count instead of checking at once.
        ASSERT_TRUE(waitFor([sound] { return sound->count() == 3; }));
        EXPECT_EQ(sound->itemText(1), "Built-in microphone");
        EXPECT_EQ(sound->itemText(2), "Sine source at 440 Hz");
        // The user's None has null data and must win over the stored "sine", which is back in the
        // list by now.
        EXPECT_EQ(sound->currentData().toString(), userChoseMeanwhile ? QString() : QString("sine"));
        d.builder().button(1)->click();  // OK
        EXPECT_EQ(s.sound_source, userChoseMeanwhile ? "" : "sine");
    }
}

// The login start: the check box shows whether the entry is there; OK writes it (starting this
// program minimised) or removes it, Cancel leaves it, and an entry that cannot be written is
// told and keeps the dialog open.
TEST(CaptureSettingsDialog, AutostartCheckBoxWritesAndRemovesTheEntry) {
    // XDG_CONFIG_HOME points into this folder for the whole test, so the login entries of whoever
    // runs it are left alone. The blocks below build on each other through the files in it and
    // must keep their order.
    TempFolder config;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    const std::string entry = config.file("autostart/vistrel.desktop");
    // Reads the file anew on each call. A missing file gives an empty string, in which the search
    // below finds nothing.
    auto readEntry = [&] {
        std::ifstream in(entry);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Shared by all four dialogs, so the single prompt expected at the end also shows that the
    // first three had nothing to report.
    World world;
    AppSettings s;
    {
        D d(s, nullptr, world.services());
        EXPECT_FALSE(box(d, D::kAutostart)->isChecked());
        box(d, D::kAutostart)->setChecked(true);
        d.builder().button(2)->click();
        EXPECT_FALSE(std::filesystem::exists(entry));
    }
    {
        D d(s, nullptr, world.services());
        box(d, D::kAutostart)->setChecked(true);
        d.builder().button(1)->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // The line breaks at both ends make the search match the whole Exec line, so an extra
        // argument after --minimized would fail.
        const std::string exec =
            "\nExec=" + vistrel::AutostartEntry::execArgument(QCoreApplication::applicationFilePath().toStdString()) +
            " --minimized\n";
        EXPECT_NE(readEntry().find(exec), std::string::npos) << readEntry();
    }
    {
        D d(s, nullptr, world.services());
        // The box reflects the file the previous dialog wrote.
        EXPECT_TRUE(box(d, D::kAutostart)->isChecked());
        box(d, D::kAutostart)->setChecked(false);
        d.builder().button(1)->click();
        EXPECT_FALSE(std::filesystem::exists(entry));
    }
    // A plain file takes the folder's name, so the entry can't be created. Unlike removed write
    // permission, this stops a test run as root too.
    std::filesystem::remove_all(config.file("autostart"));
    std::ofstream(config.file("autostart")) << "a file where the folder belongs";
    {
        D d(s, nullptr, world.services());
        box(d, D::kAutostart)->setChecked(true);
        d.builder().button(1)->click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(world.prompts.size(), 1u);
        // Only the beginning is compared, which leaves room for details after the translated text.
        EXPECT_TRUE(world.prompts[0].startsWith(
            QString::fromStdString(vistrel::LanguageTable::lookup("Autostart entry error"))))
            << world.prompts[0].toStdString();
    }
    ::unsetenv("XDG_CONFIG_HOME");
}
