#pragma once

#include "capture/CompressorCatalog.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;

namespace vistrel {

struct CompressorOptions;

// How a run of the chooser ended. Fault: the record it was given cannot be shown (it names
// an encoder this machine lacks, or option text the encoder refuses); the record is left
// as it was and the caller may clear it and try again.
enum class ChooserOutcome { Confirmed, Cancelled, Fault };

// Picks the encoder of the external path and its settings: the video encoders of this
// machine that write into AVI, "Full Frames (Uncompressed)" first; a key frame every N
// frames, a data rate, a quality, and the encoder's own options as name=value:name=value.
class CompressorChooser : public QDialog {
    Q_OBJECT
public:
    // `rate`: the recording's frames per second, which OK checks the encoder at.
    CompressorChooser(int width, int height, int rate, const CompressorChoice& start, QWidget* owner = nullptr);

    // What the controls hold now.
    CompressorChoice choice() const;
    // Selects an entry by encoder name (empty: full frames); false when it is not listed.
    bool selectEncoder(const std::string& name);

    // Shows why OK was refused; a message box unless a test replaces it.
    using Warning = std::function<void(QWidget* parent, const QString& text)>;
    void setWarning(Warning warning) { warning_ = std::move(warning); }

    QComboBox* encoderList() const { return encoders_; }
    QCheckBox* keyFrameBox() const { return keyFrames_; }
    QSpinBox* keyFrameField() const { return keyFrameEvery_; }
    QCheckBox* dataRateBox() const { return dataRate_; }
    QSpinBox* dataRateField() const { return kilobytes_; }
    QCheckBox* qualityBox() const { return quality_; }
    QSlider* qualitySlider() const { return qualitySlider_; }
    QLineEdit* optionField() const { return optionText_; }

public slots:
    // Checks the choice against the encoder before the dialog closes with it.
    void accept() override;

private:
    void updateControls();

    int width_;
    int height_;
    int rate_;
    Warning warning_;
    QComboBox* encoders_ = nullptr;
    QCheckBox* keyFrames_ = nullptr;
    QSpinBox* keyFrameEvery_ = nullptr;
    QCheckBox* dataRate_ = nullptr;
    QSpinBox* kilobytes_ = nullptr;
    QCheckBox* quality_ = nullptr;
    QSlider* qualitySlider_ = nullptr;
    QLabel* qualityValue_ = nullptr;
    QLineEdit* optionText_ = nullptr;
};

// Runs the chooser on a record: Confirmed stores the choice in it, Cancelled leaves it
// untouched, Fault (nothing shown) for a record that cannot be shown. `run` executes the
// dialog and returns its result; by default it runs modally.
using ChooserRun = std::function<int(CompressorChooser&)>;
ChooserOutcome chooseCompressor(int width, int height, int rate, CompressorOptions& options, QWidget* owner,
                                const ChooserRun& run = {});

}  // namespace vistrel
