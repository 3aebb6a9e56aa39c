#pragma once

#include "sound/SoundSourceList.h"
#include "ui/CompressorChooser.h"
#include "ui/DialogBuilder.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

namespace vistrel {

class AppSettings;
struct CompressorOptions;

// Edits every recording option of the settings record. The record is changed only when
// OK passes validation (apart from a confirmed compressor choice, which the chooser stores
// at once, and the output folder's trimming on opening); OK also applies the priority.
class CaptureSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // Control ids of the dialog's template.
    enum : int {
        kAutoAeAf = 1019,
        kAeAfInterval = 1020,
        kAeAfSpin = 1021,
        kAeAfCalc = 1049,
        kPause = 1024,
        kPauseInterval = 1022,
        kPauseSpin = 1023,
        kPauseCalc = 1048,
        kStop = 1045,
        kStopInterval = 1028,
        kStopSpin = 1029,
        kStopCalc = 1047,
        kBeep = 1053,
        kAeAfOnStart = 1025,
        kAeAfAfterZoom = 1027,
        kExternal = 1042,
        kConfigure = 1044,
        kInternal = 1043,
        kQualitySlider = 1013,
        kQualityLabel = 1014,
        kFps = 1006,
        kFpsSpin = 1007,
        kFps15 = 1008,
        kFps24 = 1026,
        kFps30 = 1011,
        kFrameStats = 1037,
        kCompensation = 1054,
        kMarkFrames = 1055,
        kPriority = 1039,
        kOutputFolder = 1040,
        kBrowse = 1041,
        kFileFormat = 1046,
        kFormatHelp = 1050,
        kPictureSize = 1072,
        kSoundLabel = 1073,
        kSound = 1074,
        kReconnect = 1075,
        kFileType = 1097,
        kVideoEncoder = 1099,
        kWebcamSize = 1077,
        kAutostart = 1078,
        kTimeLapse = 1110,
        kTimeLapseInterval = 1111,
        kTimeLapseSpin = 1112,
        kTimeLapseCalc = 1114,
        kMotion = 1115,
        kSensitivity = 1117,
        kPreRoll = 1119,
        kPostRoll = 1121,
    };

    // The outside world the dialog reaches; every empty member gets the real one.
    struct Services {
        // `rate`: the frames per second the recording would have, which the encoder must take.
        std::function<ChooserOutcome(CompressorOptions& options, int rate, QWidget* owner)> chooseCompressor;
        // The picked folder, or an empty text when the user cancels.
        std::function<QString(QWidget* owner, const QString& title, const QString& start)> browseFolder;
        // Runs the interval dialog on `seconds`; true (and the new total) after OK.
        std::function<bool(QWidget* owner, int32_t& seconds)> editInterval;
        std::function<void(int frequencyHz, int durationMs)> beep;
        std::function<void(QWidget* owner, const QString& text)> prompt;  // a refused field
        std::function<void(QWidget* owner, const QString& text, const QString& caption)> information;
        std::function<void(int32_t priorityClass)> applyPriority;
        // The sound server's capture sources; none without a server. Called on a pool thread:
        // a server that hangs takes seconds to give up, and the dialog must not wait for it.
        std::function<std::vector<SoundSourceInfo>()> listSoundSources;
    };

    explicit CaptureSettingsDialog(AppSettings& settings, QWidget* parent = nullptr, Services services = {});

    DialogBuilder& builder() { return builder_; }

public slots:
    void accept() override;

private:
    // Asks the server for its sources off the window's thread; the Sound choice is filled
    // again when it answers.
    void querySoundSources();
    void fillSoundChoice(const std::vector<SoundSourceInfo>& sources);
    void updateQualityLabel();
    // The encoders the chosen file type offers; AVI's are chosen under Encoding instead.
    void fillVideoEncoders();
    void calc(int field);
    void browse();
    void runChooser(bool fromExternal);
    // The rate in the FPS field when it is one the dialog accepts, else the record's.
    int recordingRate() const;
    // The autostart entry as the check box asks; false when it could not be changed (told).
    bool applyAutostart();

    AppSettings& settings_;
    DialogBuilder builder_;
    Services services_;
};

}  // namespace vistrel
