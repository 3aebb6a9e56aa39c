/*
 * Offers the encoders of CompressorCatalog in a dialog and writes a confirmed choice back into a
 * CompressorOptions record. chooseCompressor turns away a record that cannot be shown, builds the
 * dialog from the record's present choice, runs it and stores the result after Accepted. Inside
 * the dialog the widgets themselves hold the state: updateControls derives from them what is
 * enabled, and choice() reads them back. accept() puts that choice to the catalog at the dialog's
 * size and rate, and a refusal keeps the dialog open.
 */
#include "ui/CompressorChooser.h"

#include "ui/UiText.h"

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "ui/ThemedButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vistrel {

namespace {

constexpr int kBytesPerKilobyte = 1024;
constexpr int kQualitySteps = 100;  // the slider; the record counts 0 to 10000

}  // namespace

CompressorChooser::CompressorChooser(int width, int height, int rate, const CompressorChoice& start, QWidget* owner)
    : QDialog(owner),
      width_(width),
      height_(height),
      rate_(rate),
      warning_([](QWidget* parent, const QString& message) {
          // Takes the title from its parent without a check, so the parent must not be null;
          // accept() passes the dialog itself.
          QMessageBox::warning(parent, parent->windowTitle(), message);
      }) {
    setWindowTitle(uiText("Video Compression"));

    encoders_ = new QComboBox(this);
    for (const CompressorEntry& e : CompressorCatalog::entries()) {
        const QString shown = e.name.empty() ? QString::fromStdString(e.description)
                                             : QStringLiteral("%1 (%2)").arg(QString::fromStdString(e.description),
                                                                             QString::fromStdString(e.name));
        // The item's data is the bare encoder name, which selectEncoder searches for and choice()
        // returns. An empty name stands for full frames.
        encoders_->addItem(shown, QString::fromStdString(e.name));
    }

    keyFrames_ = new QCheckBox(uiText("Key frame every"), this);
    keyFrameEvery_ = new QSpinBox(this);
    keyFrameEvery_->setRange(1, 100000);
    // An interval of 0 means no key frame setting: the box stays unticked and the field holds 24
    // for when it is ticked. A stored 250000 shows as 100000.
    keyFrameEvery_->setValue(start.keyFrameEvery > 0 ? int(std::min<uint32_t>(start.keyFrameEvery, 100000)) : 24);
    keyFrames_->setChecked(start.keyFrameEvery > 0);

    dataRate_ = new QCheckBox(uiText("Data rate"), this);
    kilobytes_ = new QSpinBox(this);
    kilobytes_->setRange(1, 1000000);
    // The field counts whole kilobytes: a stored 1500 shows as 1, which choice() turns into 1024,
    // and 500, which divides to 0, is raised to 1.
    kilobytes_->setValue(start.bytesPerSecond > 0
                             ? int(std::clamp<uint32_t>(start.bytesPerSecond / kBytesPerKilobyte, 1, 1000000))
                             : 300);
    dataRate_->setChecked(start.bytesPerSecond > 0);

    quality_ = new QCheckBox(uiText("Quality"), this);
    qualitySlider_ = new QSlider(Qt::Horizontal, this);
    qualitySlider_->setRange(0, kQualitySteps);
    // A negative quality means none is set. On the record's scale of 0 to 10000, 7550 * 100 /
    // 10000 gives step 75, which choice() returns as 7500.
    qualitySlider_->setValue(start.quality >= 0 ? start.quality * kQualitySteps / CompressorCatalog::kQualityBest : 75);
    quality_->setChecked(start.quality >= 0);
    qualityValue_ = new QLabel(this);
    qualityValue_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("100")));

    optionText_ = new QLineEdit(QString::fromStdString(start.optionText), this);
    optionText_->setPlaceholderText(QStringLiteral("preset=fast:crf=20"));

    auto* grid = new QGridLayout;
    auto* compressorLabel = new QLabel(uiText("Compressor"), this);
    compressorLabel->setBuddy(encoders_);
    grid->addWidget(compressorLabel, 0, 0);
    grid->addWidget(encoders_, 0, 1, 1, 2);
    grid->addWidget(keyFrames_, 1, 0);
    grid->addWidget(keyFrameEvery_, 1, 1);
    grid->addWidget(new QLabel(uiText("frames"), this), 1, 2);
    grid->addWidget(dataRate_, 2, 0);
    grid->addWidget(kilobytes_, 2, 1);
    grid->addWidget(new QLabel(uiText("KB/sec"), this), 2, 2);
    grid->addWidget(quality_, 3, 0);
    grid->addWidget(qualitySlider_, 3, 1);
    grid->addWidget(qualityValue_, 3, 2);
    auto* optionLabel = new QLabel(uiText("Encoder options"), this);
    optionLabel->setBuddy(optionText_);
    grid->addWidget(optionLabel, 4, 0);
    grid->addWidget(optionText_, 4, 1, 1, 2);

    auto* ok = new ThemedButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new ThemedButton(uiText("Cancel"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CompressorChooser::accept);
    connect(cancel, &QPushButton::clicked, this, &CompressorChooser::reject);
    connect(encoders_, &QComboBox::currentIndexChanged, this, &CompressorChooser::updateControls);
    for (QCheckBox* box : {keyFrames_, dataRate_, quality_})
        connect(box, &QCheckBox::toggled, this, &CompressorChooser::updateControls);
    connect(qualitySlider_, &QSlider::valueChanged, this, &CompressorChooser::updateControls);

    selectEncoder(start.encoder);
    // Needed even after selectEncoder: selecting the entry that is already current emits no
    // signal, and an unknown name leaves the first entry selected.
    updateControls();
}

bool CompressorChooser::selectEncoder(const std::string& name) {
    const int index = encoders_->findData(QString::fromStdString(name));
    if (index < 0) return false;
    encoders_->setCurrentIndex(index);
    return true;
}

void CompressorChooser::updateControls() {
    // Full frames are written as they come: nothing of the encoder's applies.
    const bool encoder = !encoders_->currentData().toString().isEmpty();
    // Disabling leaves the values in place, so they are still there when the user returns to an
    // encoder.
    for (QWidget* w : {static_cast<QWidget*>(keyFrames_), static_cast<QWidget*>(dataRate_),
                       static_cast<QWidget*>(quality_), static_cast<QWidget*>(optionText_)})
        w->setEnabled(encoder);
    keyFrameEvery_->setEnabled(encoder && keyFrames_->isChecked());
    kilobytes_->setEnabled(encoder && dataRate_->isChecked());
    qualitySlider_->setEnabled(encoder && quality_->isChecked());
    qualityValue_->setText(QString::number(qualitySlider_->value()));
}

// A setting whose box is unticked keeps the default of a fresh CompressorChoice.
CompressorChoice CompressorChooser::choice() const {
    CompressorChoice c;
    c.encoder = encoders_->currentData().toString().toStdString();
    if (keyFrames_->isChecked()) c.keyFrameEvery = uint32_t(keyFrameEvery_->value());
    // 300 KB/sec becomes 307200 bytes; the field's top of 1000000 gives 1024000000, which still
    // fits 32 bits.
    if (dataRate_->isChecked()) c.bytesPerSecond = uint32_t(kilobytes_->value()) * kBytesPerKilobyte;
    if (quality_->isChecked()) c.quality = qualitySlider_->value() * CompressorCatalog::kQualityBest / kQualitySteps;
    c.optionText = optionText_->text().trimmed().toStdString();
    // The disabled field may still hold text typed for an encoder that was selected earlier.
    if (c.encoder.empty()) c.optionText.clear();
    return c;
}

void CompressorChooser::accept() {
    std::string reason;
    if (!CompressorCatalog::check(choice(), width_, height_, rate_, &reason)) {
        if (warning_) warning_(this, QString::fromStdString(reason));
        // With the default message box this runs once the user has closed it; the text is selected
        // so that typing replaces it.
        optionText_->setFocus();
        optionText_->selectAll();
        return;
    }
    QDialog::accept();
}

// A codecFourcc of 0 skips the opening checks, so a record without a compressor goes straight to
// the dialog. The choice is stored in one place, after Accepted.
ChooserOutcome chooseCompressor(int width, int height, int rate, CompressorOptions& options, QWidget* owner,
                                const ChooserRun& run) {
    // A stored record that names a compressor must still open, options and all. Whether it
    // takes this rate is OK's question: the user may change either.
    if (options.codecFourcc != 0 &&
        (!CompressorCatalog::resolve(options, nullptr) ||
         !CompressorCatalog::usable(options, width, height, CompressorCatalog::kProbeRate, nullptr)))
        return ChooserOutcome::Fault;
    CompressorChooser chooser(width, height, rate, CompressorCatalog::choiceOf(options), owner);
    const int result = run ? run(chooser) : chooser.exec();
    if (result != QDialog::Accepted) return ChooserOutcome::Cancelled;
    CompressorCatalog::store(chooser.choice(), options);
    return ChooserOutcome::Confirmed;
}

}  // namespace vistrel
