/*
 * Fills the capture settings form from AppSettings and writes it back when the user presses OK.
 * The constructor supplies defaults for absent services, puts texts and stored values into the
 * controls, and connects the signals last where a handler would otherwise run during filling.
 * Sound sources are listed on a pool thread and merged into the drop-down when they arrive.
 * accept() checks the number fields first, then the login entry, and only then stores the form's
 * values. The compressor options are the exception: the chooser edits them in the settings
 * directly.
 */
#include "ui/CaptureSettingsDialog.h"

#include "ui/UiText.h"

#include "app/AppSettings.h"
#include "app/AutostartEntry.h"
#include "app/Beep.h"
#include "app/LanguageTable.h"
#include "capture/CaptureEngine.h"
#include "capture/ContainerEncoders.h"
#include "capture/MotionDetector.h"
#include "capture/MotionSink.h"
#include "capture/OutputNaming.h"
#include "ui/IntervalDialog.h"
#include "ui/ThemedButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <QSize>
#include <QSlider>
#include <QSpinBox>
#include <QThreadPool>

#include <algorithm>
#include <climits>
#include <iterator>

namespace vistrel {

namespace {

// Pairs a control's id in the dialog template with the key of its text.
struct Localised {
    int id;
    const char* key;
};

// Repeated keys such as "seconds" and "Calc" are intended: each interval field has its own unit
// label and button, with ids of their own.
constexpr Localised kTexts[] = {
    {1019, "Auto AE/AF every"},
    {1062, "seconds"},
    {1049, "Calc"},
    {1024, "Pause before capture2"},
    {1063, "seconds"},
    {1048, "Calc"},
    {1045, "Stop capture after"},
    {1064, "seconds"},
    {1047, "Calc"},
    {1053, "Beep on auto start/stop capture"},
    {1025, "AE/AF on start capture"},
    {1027, "AE/AF after zoom"},
    {1065, "Encoding"},
    {1042, "External"},
    {1044, "Configure"},
    {1043, "Internal"},
    {1066, "Quality"},
    {1067, "FPS"},
    {1037, "Show video frame size statistics"},
    {1054, "Frames compensation (experimental)"},
    {1055, "Mark artificial frames"},
    {1068, "Process priority"},
    {1069, "Output folder"},
    {1070, "File format"},
    {1071, "Picture size"},
    {1073, "Sound"},
    {1075, "Reconnect when the camera returns"},
    {1096, "File type"},
    {1098, "Video encoder"},
    {1076, "Webcam size"},
    {1078, "Start at login sharing the webcam"},
    {1110, "Time-lapse: one frame every"},
    {1113, "seconds"},
    {1114, "Calc"},
    {1115, "Record when the picture moves"},
    {1116, "Sensitivity"},
    {1118, "Pre-roll"},
    {1120, "Post-roll"},
    {1122, "seconds"},
    {2, "Cancel"},
};

// A text key with the number stored for it; the picture size list uses the same shape.
struct PriorityEntry {
    const char* key;
    int32_t value;
};

constexpr PriorityEntry kPriorities[] = {
    {"Priority_RealTime", kPriorityRealTime},
    {"Priority_High", kPriorityHigh},
    {"Priority_Normal", kPriorityNormal},
    {"Priority_Low", kPriorityIdle},
};

// The stored picture_size choices in the order the drop-down lists them.
constexpr PriorityEntry kPictureSizes[] = {
    {"PictureSize_Classic", kPictureSizeClassic},
    {"PictureSize_Camera", kPictureSizeCamera},
};

// The webcam's sizes: ones every call program accepts.
constexpr PictureSize kWebcamSizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};

QString sizeText(PictureSize size) { return QStringLiteral("%1 x %2").arg(size.width).arg(size.height); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Cuts spaces and tabs from both ends and leaves those inside, so "  my clips " becomes "my
// clips". In a text of blanks alone, first runs up to last and the result is empty.
std::string trimBlanks(const std::string& s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && isBlank(s[first])) ++first;
    while (last > first && isBlank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

}  // namespace

// Keeps a reference to the settings, so they must outlive the dialog. The services are completed
// before anything below can call one.
CaptureSettingsDialog::CaptureSettingsDialog(AppSettings& settings, QWidget* parent, Services services)
    : QDialog(parent), settings_(settings), builder_(this, 132), services_(std::move(services)) {
    // Each service the caller left empty gets the program's own version; one that was passed in is
    // kept.
    if (!services_.chooseCompressor)
        services_.chooseCompressor = [](CompressorOptions& options, int rate, QWidget* owner) {
            return vistrel::chooseCompressor(320, 240, rate, options, owner);
        };
    if (!services_.browseFolder)
        services_.browseFolder = [](QWidget* owner, const QString& title, const QString& start) {
            return QFileDialog::getExistingDirectory(owner, title, start, QFileDialog::ShowDirsOnly);
        };
    if (!services_.editInterval)
        services_.editInterval = [](QWidget* owner, int32_t& seconds) {
            IntervalDialog dialog(owner);
            dialog.setTotalSeconds(seconds);
            // A cancelled dialog leaves the caller's seconds as they were, and calc() then leaves
            // its field alone.
            if (dialog.exec() != QDialog::Accepted) return false;
            seconds = dialog.totalSeconds();
            return true;
        };
    if (!services_.beep) services_.beep = &vistrel::beep;
    if (!services_.prompt)
        services_.prompt = [](QWidget* owner, const QString& message) {
            QMessageBox::warning(owner, owner->windowTitle(), message);
        };
    if (!services_.information)
        services_.information = [](QWidget* owner, const QString& message, const QString& caption) {
            QMessageBox::information(owner, caption, message);
        };
    if (!services_.applyPriority) services_.applyPriority = &applyProcessPriority;
    // querySoundSources() runs this on a pool thread, so it must not touch widgets. The reason for
    // a failure is not passed on; the caller just gets the sources that were found.
    if (!services_.listSoundSources)
        services_.listSoundSources = [] {
            std::vector<SoundSourceInfo> sources;
            std::string why;
            vistrel::listSoundSources(sources, why);
            return sources;
        };

    // Texts first; OK, "...", "?" and the three rate presets keep the template's.
    setWindowTitle(uiText("Capture Settings"));
    // The texts are looked up when the dialog is made, so an open dialog keeps the language it
    // started with.
    for (const Localised& t : kTexts) builder_.setControlText(t.id, uiText(t.key));

    QComboBox* priority = builder_.comboBox(kPriority);
    // Each class number is kept as item data, so accept() reads the number back without depending
    // on the order or the language of the entries.
    for (const PriorityEntry& p : kPriorities) {
        priority->addItem(uiText(p.key), p.value);
        // The first entry stands until a later one matches the stored class.
        if (priority->count() == 1 || p.value == settings_.priority) priority->setCurrentIndex(priority->count() - 1);
    }

    QComboBox* pictureSize = builder_.comboBox(kPictureSize);
    // If no entry matches the stored value, the first one stays selected, as a drop-down selects
    // the first item it is given.
    for (const PriorityEntry& p : kPictureSizes) {
        pictureSize->addItem(uiText(p.key), p.value);
        if (p.value == settings_.picture_size) pictureSize->setCurrentIndex(pictureSize->count() - 1);
    }

    QComboBox* fileType = builder_.comboBox(kFileType);
    for (const FileTypeEntry& type : ContainerEncoders::fileTypes()) {
        fileType->addItem(uiText(type.label), int(type.choice));
        if (type.choice == settings_.file_type) fileType->setCurrentIndex(fileType->count() - 1);
    }
    // Needs the file type already selected, because the encoders offered depend on it. The signal
    // is connected afterwards, so filling the type list does not refill the encoders over and
    // over.
    fillVideoEncoders();
    connect(fileType, &QComboBox::currentIndexChanged, this, &CaptureSettingsDialog::fillVideoEncoders);
    QComboBox* webcamSize = builder_.comboBox(kWebcamSize);
    // The QSize in the item data is what accept() stores; the text is for display only.
    for (const PictureSize& size : kWebcamSizes) {
        webcamSize->addItem(sizeText(size), QSize(size.width, size.height));
        if (size == PictureSize{settings_.webcam_width, settings_.webcam_height})
            webcamSize->setCurrentIndex(webcamSize->count() - 1);
    }
    // A size of another program's making stays selectable as it is.
    if (webcamSize->findData(QSize(settings_.webcam_width, settings_.webcam_height)) < 0) {
        webcamSize->addItem(sizeText({settings_.webcam_width, settings_.webcam_height}),
                            QSize(settings_.webcam_width, settings_.webcam_height));
        webcamSize->setCurrentIndex(webcamSize->count() - 1);
    }

    // The first fill has no sources, so the drop-down shows "None" and the stored source at once.
    // The second fill comes when the background query answers.
    fillSoundChoice({});
    querySoundSources();

    const std::pair<int, int32_t> checks[] = {
        {kAutoAeAf, settings_.auto_aeaf},
        {kPause, settings_.pause_before_capture},
        {kStop, settings_.stop_capture},
        {kBeep, settings_.beep},
        {kAeAfOnStart, settings_.aeaf_on_start_capture},
        {kAeAfAfterZoom, settings_.aeaf_after_zoom},
        {kFrameStats, settings_.frame_size_stats},
        {kCompensation, settings_.frames_compensation},
        {kMarkFrames, settings_.mark_artificial_frames},
        {kReconnect, settings_.reconnect},
        {kTimeLapse, settings_.timelapse},
        {kMotion, settings_.motion_trigger},
    };
    // No handler is connected to these boxes yet, so setting them causes nothing else to happen.
    for (const auto& [id, value] : checks) builder_.checkBox(id)->setChecked(value != 0);
    // The entry itself is the setting, whoever wrote or removed it.
    builder_.checkBox(kAutostart)->setChecked(AutostartEntry::present());

    // The fields hold the stored numbers as they are, even out of range; the limits are checked in
    // accept().
    builder_.lineEdit(kAeAfInterval)->setText(QString::number(settings_.aeaf_interval));
    builder_.lineEdit(kPauseInterval)->setText(QString::number(settings_.pause_interval));
    builder_.lineEdit(kFps)->setText(QString::number(settings_.codec_fps));
    builder_.lineEdit(kStopInterval)->setText(QString::number(settings_.stop_capture_interval));
    builder_.lineEdit(kTimeLapseInterval)->setText(QString::number(settings_.timelapse_interval));
    const std::pair<int, int32_t> motionFields[] = {{kSensitivity, settings_.motion_sensitivity},
                                                    {kPreRoll, settings_.motion_pre_roll},
                                                    {kPostRoll, settings_.motion_post_roll}};
    for (const auto& [id, value] : motionFields) builder_.lineEdit(id)->setText(QString::number(value));
    // A recording is a time-lapse or motion-triggered, not both.
    connect(builder_.checkBox(kTimeLapse), &QCheckBox::toggled, this, [this](bool on) {
        // Unticking the other box fires its toggled with false, which its handler ignores, so the
        // two do not call each other in a loop.
        if (on) builder_.checkBox(kMotion)->setChecked(false);
    });
    connect(builder_.checkBox(kMotion), &QCheckBox::toggled, this, [this](bool on) {
        if (on) builder_.checkBox(kTimeLapse)->setChecked(false);
    });

    // The limits match those accept() checks for the same fields, so stepping cannot reach a
    // number that OK would refuse.
    for (int spin : {kAeAfSpin, kPauseSpin, kStopSpin}) builder_.spin(spin)->setRange(1, INT_MAX);
    builder_.spin(kFpsSpin)->setRange(1, 1000);
    builder_.spin(kTimeLapseSpin)->setRange(CaptureEngine::kMinInterval, CaptureEngine::kMaxInterval);

    QSlider* slider = builder_.slider(kQualitySlider);
    slider->setRange(0, 6);
    slider->setValue(settings_.codec_quality);  // a stored value outside 0..6 goes to the nearer end
    // Called directly, because the signal is connected only on the next line.
    updateQualityLabel();
    connect(slider, &QSlider::valueChanged, this, &CaptureSettingsDialog::updateQualityLabel);

    // The normalised folder goes into the settings right away, not just into the field, and so
    // remains there after Cancel.
    settings_.output_folder = OutputNaming::normaliseFolder(settings_.output_folder);
    builder_.lineEdit(kOutputFolder)->setText(QString::fromStdString(settings_.output_folder));
    builder_.lineEdit(kFileFormat)->setText(QString::fromStdString(settings_.file_format));

    (usesExternalCodec(settings_.codec_type) ? builder_.radioButton(kExternal) : builder_.radioButton(kInternal))
        ->setChecked(true);

    // The preset is copied under its own name in the capture, since lambdas cannot capture a
    // structured binding directly before C++20.
    for (auto [id, preset] : {std::pair{kFps15, "15"}, std::pair{kFps24, "24"}, std::pair{kFps30, "30"}})
        connect(builder_.button(id), &QPushButton::clicked, this,
                [this, preset = preset] { builder_.lineEdit(kFps)->setText(QString::fromLatin1(preset)); });
    for (auto [button, field] : {std::pair{kAeAfCalc, kAeAfInterval}, std::pair{kPauseCalc, kPauseInterval},
                                 std::pair{kStopCalc, kStopInterval}, std::pair{kTimeLapseCalc, kTimeLapseInterval}})
        connect(builder_.button(button), &QPushButton::clicked, this, [this, field = field] { calc(field); });
    // Uses clicked and not toggled, so a tick set by code stays silent and only the user's own
    // tick gives a sample of the beep.
    connect(builder_.checkBox(kBeep), &QCheckBox::clicked, this, [this](bool checked) {
        if (checked) services_.beep(900, 200);
    });
    connect(builder_.button(kFormatHelp), &QPushButton::clicked, this,
            [this] { services_.information(this, uiText("FormatHelp"), uiText("FileFormat2")); });
    connect(builder_.button(kBrowse), &QPushButton::clicked, this, &CaptureSettingsDialog::browse);
    connect(builder_.button(kConfigure), &QPushButton::clicked, this, [this] { runChooser(false); });
    // Picking the external encoder opens the chooser only while no codec has been chosen. Later
    // picks keep the stored one, and the configure button opens the chooser at any time.
    connect(builder_.radioButton(kExternal), &QRadioButton::clicked, this, [this] {
        if (settings_.compressorOptions.codecFourcc == 0) runChooser(true);
    });
    // Button 1 confirms and button 2 is the one named "Cancel" in the text table.
    connect(builder_.button(1), &QPushButton::clicked, this, &CaptureSettingsDialog::accept);
    connect(builder_.button(2), &QPushButton::clicked, this, &CaptureSettingsDialog::reject);
}

// Turns the slider's position into a name through its text key: position 3 looks up "Quality_3".
// The texts exist for 0 to 6, the slider's range.
void CaptureSettingsDialog::updateQualityLabel() {
    const int position = builder_.slider(kQualitySlider)->value();
    const QString name =
        position >= 0 && position <= 6 ? uiText(("Quality_" + std::to_string(position)).c_str()) : QString();
    builder_.setControlText(kQualityLabel, name);
}

// Rebuilds the encoder list for the selected file type and keeps the user's choice where the new
// type offers it too.
void CaptureSettingsDialog::fillVideoEncoders() {
    QComboBox* encoders = builder_.comboBox(kVideoEncoder);
    const int32_t type = builder_.comboBox(kFileType)->currentData().toInt();
    // Read before the list is cleared. On the first fill, or after a type without encoders, the
    // list is empty and the stored encoder is the choice to look for.
    const int chosen = encoders->count() > 0 ? encoders->currentData().toInt() : settings_.file_encoder;
    encoders->clear();
    // The item data is the index into all(), not the row here, so a choice keeps its meaning when
    // the type offers a different subset.
    for (int index : ContainerEncoders::offered(type))
        encoders->addItem(uiText(ContainerEncoders::all()[size_t(index)].label), index);
    // findData() gives -1 when the new type lacks the chosen encoder, and the first offered one is
    // taken instead.
    encoders->setCurrentIndex(std::max(encoders->findData(chosen), 0));
    // A type with no encoders to choose from leaves the box empty and greyed; accept() then keeps
    // the stored encoder.
    encoders->setEnabled(encoders->count() > 0);
}

// Opens the interval editor on the field's present number and writes the result back as whole
// seconds.
void CaptureSettingsDialog::calc(int field) {
    QLineEdit* edit = builder_.lineEdit(field);
    bool ok = false;
    // Blanks around the number are allowed, so " 90 " starts the editor at 90; an empty field or
    // one with letters starts it at 0.
    uint32_t seconds = edit->text().trimmed().toUInt(&ok);
    if (!ok) seconds = 0;
    int32_t total = static_cast<int32_t>(seconds);
    // On cancel the field keeps its text, even if that was not a number.
    if (!services_.editInterval(this, total)) return;
    // Zero seconds is no interval: accept() takes the AE/AF, pause and stop fields from 1 up.
    if (total == 0) total = 1;
    edit->setText(QString::number(total));
}

void CaptureSettingsDialog::browse() {
    QLineEdit* edit = builder_.lineEdit(kOutputFolder);
    const QString picked = services_.browseFolder(this, uiText("Select a folder"), edit->text());
    // The folder dialog returns an empty string when cancelled, which must not wipe the field.
    if (!picked.isEmpty()) edit->setText(picked);
}

// Lets the user pick and set up the external codec. fromExternal tells that the radio button, and
// not the configure button, asked for it.
void CaptureSettingsDialog::runChooser(bool fromExternal) {
    // This is a reference into the settings, so what the chooser changes is in effect at once and
    // is not undone by cancelling this dialog.
    CompressorOptions& options = settings_.compressorOptions;
    const int rate = recordingRate();
    ChooserOutcome outcome = services_.chooseCompressor(options, rate, this);
    if (outcome == ChooserOutcome::Fault) {
        // The stored options cannot be shown: start again from none.
        options.clear();
        // Asked only once more: a second fault counts as not confirmed, so this cannot go round
        // forever.
        outcome = services_.chooseCompressor(options, rate, this);
    }
    // Without a confirmed codec the external choice has nothing to use, so the selection goes
    // back. setChecked() does not fire clicked, so no chooser opens again. The configure button
    // leaves the selection alone.
    if (fromExternal && outcome != ChooserOutcome::Confirmed) builder_.radioButton(kInternal)->setChecked(true);
}

// Gives the chooser the rate now in the field, though it is not stored yet, so the codec is set up
// for the rate the user is about to confirm.
int CaptureSettingsDialog::recordingRate() const {
    qint64 rate = 0;
    QString unused;
    if (readRangedField(builder_.lineEdit(kFps), 1, 1000, &rate, &unused)) return int(rate);
    // With an unreadable field the stored rate is used, held to the same limits: 0 becomes 1 and
    // 2000 becomes 1000.
    return std::clamp(settings_.codec_fps, 1, 1000);
}

// Brings the login entry in line with its box. False means it could not be done and the user has
// been told, and accept() must then keep the dialog open.
bool CaptureSettingsDialog::applyAutostart() {
    QCheckBox* box = builder_.checkBox(kAutostart);
    const bool wanted = box->isChecked();
    // The entry is looked up again now, not remembered from opening, and is neither rewritten nor
    // removed when it already agrees with the box.
    if (wanted == AutostartEntry::present()) return true;
    std::string error;
    const bool done = wanted ? AutostartEntry::write(QCoreApplication::applicationFilePath().toStdString(), error)
                             : AutostartEntry::remove(error);
    if (done) return true;
    services_.prompt(this, uiText("Autostart entry error") + QLatin1Char('\n') + QString::fromStdString(error));
    box->setFocus();
    return false;
}

// The answer comes back through the application object, on the window's thread, where the
// dialog is looked for again: a dialog closed meanwhile is not touched. The application waits
// for the pool's tasks before it goes.
void CaptureSettingsDialog::querySoundSources() {
    // The task takes its own copy of the listing function, so it never reads the dialog's members.
    // The lambda is mutable because the pointer is moved on out of it.
    QThreadPool::globalInstance()->start(
        [list = services_.listSoundSources, dialog = QPointer<CaptureSettingsDialog>(this)]() mutable {
            // Listing may wait for the sound server; here it holds up a pool thread and not the
            // window.
            std::vector<SoundSourceInfo> sources = list();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [dialog = std::move(dialog), sources = std::move(sources)] {
                    // Tested on the window's thread, where the dialog is also destroyed, so it
                    // cannot vanish between the test and the call.
                    if (dialog) dialog->fillSoundChoice(sources);
                },
                Qt::QueuedConnection);
        });
}

// "None" first, then the server's sources by description. A stored source the server does not
// offer now (a microphone unplugged, or no answer yet) stays listed by its name, so OK does not
// forget it. A choice the user made before the server answered stays chosen.
void CaptureSettingsDialog::fillSoundChoice(const std::vector<SoundSourceInfo>& sources) {
    QComboBox* sound = builder_.comboBox(kSound);
    // Must be read before clear(). An empty drop-down means the first fill, where the stored
    // source is the choice.
    const QString chosen =
        sound->count() > 0 ? sound->currentData().toString() : QString::fromStdString(settings_.sound_source);
    sound->clear();
    // "None" carries an empty name, which is what accept() stores for recording without a chosen
    // source.
    sound->addItem(uiText("None"), QString());
    // With no stored source there is nothing to add, since "None" already stands for it.
    bool storedListed = settings_.sound_source.empty();
    for (const SoundSourceInfo& source : sources) {
        sound->addItem(QString::fromStdString(source.description), QString::fromStdString(source.name));
        storedListed = storedListed || source.name == settings_.sound_source;
    }
    if (!storedListed)
        sound->addItem(QString::fromStdString(settings_.sound_source), QString::fromStdString(settings_.sound_source));
    // Looked up by name, as rows move when sources arrive. With "mic" stored and nothing listed
    // yet, the rows are "None" and "mic", and row 1 is chosen. A choice no longer listed falls
    // back to "None".
    sound->setCurrentIndex(std::max(sound->findData(chosen), 0));
}

// Runs when OK is pressed. An early return keeps the dialog open with the user's entries intact.
void CaptureSettingsDialog::accept() {
    struct Field {
        int id;
        qint64 min, max;
    };
    // The order matters: the stores below pick each number by its position, so values[0] is the
    // AE/AF interval and values[7] the post-roll. A new field belongs at the end, or the positions
    // below must change with it.
    const Field fields[] = {{kAeAfInterval, 1, INT_MAX},
                            {kPauseInterval, 1, INT_MAX},
                            {kFps, 1, 1000},
                            {kStopInterval, 1, INT_MAX},
                            {kTimeLapseInterval, CaptureEngine::kMinInterval, CaptureEngine::kMaxInterval},
                            {kSensitivity, MotionDetector::kMinSensitivity, MotionDetector::kMaxSensitivity},
                            {kPreRoll, 0, MotionSink::kMaxRollSeconds},
                            {kPostRoll, 1, MotionSink::kMaxRollSeconds}};
    constexpr int kFields = static_cast<int>(std::size(fields));
    qint64 values[kFields] = {};
    // All fields are checked before any is stored, so one bad number cannot leave the settings
    // half changed. That includes fields whose box is not ticked.
    for (int i = 0; i < kFields; ++i) {
        QLineEdit* edit = builder_.lineEdit(fields[i].id);
        QString prompt;
        if (!readRangedField(edit, fields[i].min, fields[i].max, &values[i], &prompt)) {
            // Only the first bad field is reported; it is focused with its text selected, so
            // typing replaces it.
            services_.prompt(this, prompt);
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    // This step can fail, so it comes after the number checks and before the first store. A bad
    // number changes no login entry, and a failed entry leaves the settings below as they were.
    if (!applyAutostart()) return;
    // The settings hold switches as 0 or 1, not as bool.
    auto checked = [this](int id) { return builder_.checkBox(id)->isChecked() ? 1 : 0; };

    // The viewfinder's threads and the AE/AF timer read these three while the dialog is open.
    storeShared(settings_.auto_aeaf, checked(kAutoAeAf));
    storeShared(settings_.aeaf_interval, static_cast<int32_t>(values[0]));
    settings_.codec_fps = static_cast<int32_t>(values[2]);
    settings_.codec_quality = builder_.slider(kQualitySlider)->value();
    settings_.pause_before_capture = checked(kPause);
    settings_.pause_interval = static_cast<int32_t>(values[1]);
    settings_.aeaf_on_start_capture = checked(kAeAfOnStart);
    settings_.aeaf_after_zoom = checked(kAeAfAfterZoom);
    settings_.frame_size_stats = checked(kFrameStats);
    settings_.frames_compensation = checked(kCompensation);
    settings_.mark_artificial_frames = checked(kMarkFrames);
    settings_.reconnect = checked(kReconnect);
    // currentData() is the class number put in with the entry, not the row.
    settings_.priority = builder_.comboBox(kPriority)->currentData().toInt();
    storeShared(settings_.picture_size, builder_.comboBox(kPictureSize)->currentData().toInt());
    storeShared(settings_.file_type, builder_.comboBox(kFileType)->currentData().toInt());
    // An empty list means the file type offers no encoder, so the stored one is kept for when
    // another type is chosen.
    if (QComboBox* encoders = builder_.comboBox(kVideoEncoder); encoders->count() > 0)
        settings_.file_encoder = encoders->currentData().toInt();
    const QSize webcam = builder_.comboBox(kWebcamSize)->currentData().toSize();
    settings_.webcam_width = webcam.width();
    settings_.webcam_height = webcam.height();
    // Blanks at either end are dropped, as they are easily pasted in and hard to see in a path.
    settings_.output_folder = trimBlanks(pathSettingText(builder_.lineEdit(kOutputFolder)->text().toStdString()));
    settings_.file_format = trimBlanks(pathSettingText(builder_.lineEdit(kFileFormat)->text().toStdString()));
    settings_.sound_source = builder_.comboBox(kSound)->currentData().toString().toStdString();
    // Takes effect on the running program now, without waiting for a recording or a restart.
    services_.applyPriority(settings_.priority);
    // Exactly one of the two radio buttons is chosen, so testing one is enough: 0 stands for
    // internal and 1 for external.
    storeShared(settings_.codec_type, builder_.radioButton(kInternal)->isChecked() ? 0 : 1);
    settings_.beep = checked(kBeep);
    settings_.stop_capture_interval = static_cast<int32_t>(values[3]);
    settings_.stop_capture = checked(kStop);
    settings_.timelapse = checked(kTimeLapse);
    settings_.timelapse_interval = static_cast<int32_t>(values[4]);
    settings_.motion_trigger = checked(kMotion);
    settings_.motion_sensitivity = static_cast<int32_t>(values[5]);
    settings_.motion_pre_roll = static_cast<int32_t>(values[6]);
    settings_.motion_post_roll = static_cast<int32_t>(values[7]);
    // Comes last: it closes the dialog as accepted, and a caller that goes on from there finds all
    // settings stored.
    QDialog::accept();
}

}  // namespace vistrel
