// Every dialog in every shipped language, at the desktop font and at one and a half times it:
// each text fits its control, siblings stay apart, each mnemonic leads to one place.
#include "ui/DialogCheck.h"

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "app/ProfileStore.h"
#include "ui/AboutDialog.h"
#include "ui/CaptureSettingsDialog.h"
#include "ui/CompressorChooser.h"
#include "ui/CountdownDialog.h"
#include "ui/DeviceDialog.h"
#include "ui/DialogBuilder.h"
#include "ui/IntervalDialog.h"
#include "ui/MainDialog.h"
#include "ui/TemplateLayout.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

using namespace vistrel;

namespace {

const char* const kLanguages[] = {"english.lng", "german.lng", "french.lng"};

// Builds the dialog, shows it, and hands the check's findings for it back.
using Inspect = std::function<std::vector<DialogFinding>()>;

// With VISTREL_DIALOG_SHOTS naming a folder, each case also leaves a picture of its dialog
// there (run under Xvfb with the xcb platform to see it as a desktop shows it).
QString shotFile;

std::vector<DialogFinding> checkedAndPictured(QWidget& window) {
    if (!shotFile.isEmpty()) window.grab().save(shotFile);
    return DialogCheck::check(&window);
}

std::vector<DialogFinding> shownAndChecked(QWidget& window) {
    window.show();
    QApplication::processEvents();
    std::vector<DialogFinding> findings = checkedAndPictured(window);
    window.close();
    return findings;
}

template <typename Dialog, typename... Args>
Inspect plain(Args... args) {
    return [=] {
        Dialog dialog(args...);
        return shownAndChecked(dialog);
    };
}

std::vector<DialogFinding> mainWindow() {
    QTemporaryDir dir;
    ProfileStore profile(dir.filePath("vistrel.ini").toStdString());
    profile.setString("Language", LanguageTable::currentLanguageFile());
    AppSettings settings;
    MainDialog window(settings, profile);
    if (!window.initialise()) return {{DialogFinding::Kind::TextCut, "main window", "initialise", "failed"}};
    return shownAndChecked(window);
}

std::vector<DialogFinding> cameraSelection() {
    // Two cameras, so that the dialog stays open to be looked at.
    DeviceDialog dialog(nullptr, [](std::vector<DeviceRecord>& cameras, uint32_t* count) {
        for (const char* name : {"Simulated camera", "PTP Compact S"}) {
            DeviceRecord r;
            r.deviceId = 1;
            r.setName(name);
            cameras.push_back(r);
        }
        *count = 2;
        return 0u;
    });
    std::vector<DialogFinding> findings;
    QTimer::singleShot(0, &dialog, [&] {
        findings = checkedAndPictured(dialog);
        dialog.reject();
    });
    dialog.chooseDevice();
    return findings;
}

std::vector<DialogFinding> messageBox(const char* textKey, const char* captionKey, QMessageBox::Icon icon) {
    QMessageBox box(icon, uiText(captionKey), uiText(textKey), QMessageBox::Ok);
    return shownAndChecked(box);
}

struct DialogCase {
    const char* name;
    Inspect inspect;
};

const std::vector<DialogCase>& dialogs() {
    static const AppSettings settings;
    static AppSettings editable;
    static const std::vector<DialogCase> all{
        {"MainWindow", mainWindow},
        {"CaptureSettings", [] { CaptureSettingsDialog d(editable); return shownAndChecked(d); }},
        {"SetInterval", plain<IntervalDialog>()},
        {"Countdown", [] { CountdownDialog d(settings); return shownAndChecked(d); }},
        {"CameraSelection", cameraSelection},
        {"About", plain<AboutDialog>()},
        {"CompressorChooser", [] { CompressorChooser d(320, 240, 24, CompressorChoice{}); return shownAndChecked(d); }},
        {"FormatHelpBox", [] { return messageBox("FormatHelp", "FileFormat2", QMessageBox::Information); }},
        {"RecordingErrorBox",
         [] { return messageBox("Encoder Error while starting encoding", "Error", QMessageBox::Critical); }},
    };
    return all;
}

struct FitCase {
    size_t dialog;
    const char* language;
    double scale;
};

class DialogFit : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        saved_ = QApplication::font();
        QFont larger = saved_;
        if (saved_.pointSizeF() > 0) larger.setPointSizeF(saved_.pointSizeF() * GetParam().scale);
        else larger.setPixelSize(qRound(saved_.pixelSize() * GetParam().scale));
        QApplication::setFont(larger);
        LanguageTable::resetForTests();
        LanguageTable::setLanguageFolder(VISTREL_LANGUAGE_FOLDER);
        LanguageTable::setCurrentLanguageFile(GetParam().language);
    }
    void TearDown() override {
        QApplication::setFont(saved_);
        LanguageTable::resetForTests();
    }

private:
    QFont saved_;
};

TEST_P(DialogFit, TextsFitControlsStayApartMnemonicsUnique) {
    const FitCase& c = GetParam();
    const QString shots = qEnvironmentVariable("VISTREL_DIALOG_SHOTS");
    shotFile = shots.isEmpty() ? QString()
                               : QStringLiteral("%1/%2.png").arg(shots, QString::fromStdString(
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name()).section('/', -1));
    const std::vector<DialogFinding> findings = dialogs()[c.dialog].inspect();
    for (const DialogFinding& f : findings)
        ADD_FAILURE() << dialogs()[c.dialog].name << " [" << c.language << ", font x" << c.scale << "] "
                      << f.describe().toStdString();
}

std::vector<FitCase> allCases() {
    std::vector<FitCase> cases;
    for (size_t d = 0; d < dialogs().size(); ++d)
        for (const char* language : kLanguages)
            for (double scale : {1.0, 1.5}) cases.push_back({d, language, scale});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, DialogFit, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<FitCase>& info) {
                             std::string language = info.param.language;
                             language.resize(language.find('.'));
                             return std::string(dialogs()[info.param.dialog].name) + "_" + language +
                                    (info.param.scale > 1 ? "_large" : "_default");
                         });

// The check itself must see what a reader sees: a cut caption, two controls on top of each
// other, one Alt+letter for two controls.
TEST(DialogCheck, ReportsCutTextOverlapAndClashingMnemonics) {
    QDialog dialog;
    dialog.setWindowTitle("Probe");
    dialog.resize(400, 200);
    auto* label = new QLabel("A caption far too long for its place", &dialog);
    label->setGeometry(10, 10, 40, 20);
    auto* first = new QPushButton("&Apply", &dialog);
    first->setGeometry(10, 50, 120, 30);
    auto* second = new QCheckBox("&Always", &dialog);
    second->setGeometry(100, 60, 200, 30);
    auto* frame = new QGroupBox("Frame", &dialog);
    frame->setGeometry(5, 100, 300, 90);
    auto* inside = new QCheckBox("Inside", &dialog);
    inside->setGeometry(20, 130, 200, 20);
    dialog.show();
    QApplication::processEvents();

    const std::vector<DialogFinding> cut = DialogCheck::textFit(&dialog);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].control.contains("far too long")) << cut[0].describe().toStdString();
    EXPECT_TRUE(cut[0].detail.contains("has 40 x 20") && cut[0].detail.contains("0 px down")) << cut[0].describe().toStdString();
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_TRUE(cut[0].detail.contains(QString("short by %1 px").arg(needed - 40)) ||
                cut[0].detail.contains(QString("short by %1 px").arg(needed - 39))) << cut[0].describe().toStdString();

    const std::vector<DialogFinding> overlap = DialogCheck::overlaps(&dialog);
    ASSERT_EQ(overlap.size(), 1u) << "the frame around its check box does not count";
    EXPECT_TRUE(overlap[0].control.contains("Apply") && overlap[0].control.contains("Always"));

    const std::vector<DialogFinding> clash = DialogCheck::mnemonics(&dialog);
    ASSERT_EQ(clash.size(), 1u);
    EXPECT_EQ(clash[0].window, "Probe");
    EXPECT_TRUE(clash[0].detail.contains("&Apply") && clash[0].detail.contains("&Always"));
}

TEST(DialogCheck, MenuTitlesShareTheWindowsLettersAndEachMenuHasItsOwn) {
    QDialog dialog;
    dialog.setWindowTitle("Menus");
    auto* bar = new QMenuBar(&dialog);
    QMenu* settings = bar->addMenu("&Einstellungen");
    settings->addAction("&Sprache");
    settings->addAction("&Speichern");
    bar->addMenu("&Hilfe")->addAction("&Speichern");  // another menu: no clash
    auto* exit = new QPushButton("&Ende", &dialog);
    exit->setGeometry(10, 40, 80, 30);
    dialog.show();
    QApplication::processEvents();

    const std::vector<DialogFinding> clash = DialogCheck::mnemonics(&dialog);
    ASSERT_EQ(clash.size(), 2u);
    QStringList where;
    for (const DialogFinding& f : clash) where << f.window + ": " + f.detail;
    EXPECT_TRUE(where.contains("Menus: &Einstellungen | &Ende") || where.contains("Menus: &Ende | &Einstellungen"))
        << where.join("; ").toStdString();
    EXPECT_TRUE(where.contains("Einstellungen: &Sprache | &Speichern")) << where.join("; ").toStdString();
}

}  // namespace
