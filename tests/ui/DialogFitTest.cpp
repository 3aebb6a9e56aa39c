// Every dialog in every shipped language, at the desktop font and at one and a half times it:
// each text fits its control, siblings stay apart, each mnemonic leads to one place; the main
// window's status bar shows the longest text of each part whole, at the window's own width.
#include "ui/DialogCheck.h"

#include "app/LanguageTable.h"
#include "ui/DialogCatalog.h"
#include "ui/LanguageFitCheck.h"
#include "ui/MainDialog.h"
#include "ui/StatusTextCheck.h"
#include "ui/UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

using namespace vistrel;

namespace {

const char* const kLanguages[] = {"english.lng", "german.lng", "french.lng"};

const std::vector<DialogCatalog::Entry>& dialogs() { return DialogCatalog::entries(); }

struct FitCase {
    // Index into dialogs(), so it is valid only while the catalog keeps its order.
    size_t dialog;
    const char* language;
    double scale;
};

class DialogFit : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override {
        // The application font belongs to the whole process, so TearDown puts it back. Otherwise
        // the factors would pile up: two large cases in a row would run at 1.5 x 1.5 = 2.25 times
        // the desktop size.
        saved_ = QApplication::font();
        QFont larger = saved_;
        // QFont gives -1 as point size when the font was set in pixels, so such a font is scaled
        // by its pixel size. That is a whole number, hence the rounding: 13 px x 1.5 = 19.5
        // becomes 20.
        if (saved_.pointSizeF() > 0)
            larger.setPointSizeF(saved_.pointSizeF() * GetParam().scale);
        else
            larger.setPixelSize(qRound(saved_.pixelSize() * GetParam().scale));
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
    // With VISTREL_DIALOG_SHOTS naming a folder, each case also leaves a picture of its dialog
    // there (run under Xvfb with the xcb platform to see it as a desktop shows it).
    const QString shots = qEnvironmentVariable("VISTREL_DIALOG_SHOTS");
    // A case's gtest name is the test's name, a slash and the suffix built below. Only the part
    // after the last slash is used, since a slash would point into a subfolder.
    const QString shotFile =
        shots.isEmpty()
            ? QString()
            : QStringLiteral("%1/%2.png")
                  .arg(shots, QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                  .section('/', -1));
    std::vector<DialogFinding> findings;
    // The checks run inside the callback, while the window is there to measure, and fill a list
    // that outlives it. If the callback is not called the list stays empty and the loop below
    // reports nothing, so the result of open() is tested as well.
    const bool built = dialogs()[c.dialog].open([&](QWidget& window) {
        if (!shotFile.isEmpty()) window.grab().save(shotFile);
        findings = DialogCheck::check(&window);
        if (auto* main = qobject_cast<MainDialog*>(&window)) {
            const std::vector<DialogFinding> status = StatusTextCheck::check(*main);
            findings.insert(findings.end(), status.begin(), status.end());
        }
    });
    EXPECT_TRUE(built) << dialogs()[c.dialog].name << " could not be built";
    // ADD_FAILURE does not end the test, so one run lists each finding of the dialog.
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
                             // gtest allows only letters, digits and underscores in these suffixes
                             // and needs them unique, so the extension is cut: the dot of
                             // "german.lng" is at 6, which leaves "german". Each entry of
                             // kLanguages needs a dot, as find would otherwise return npos and
                             // resize would throw.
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
    // This button covers x 10 to 129 and y 50 to 79, and the check box after it starts at 100, 60,
    // so they share 30 x 20 pixels. Both also claim Alt+A, so one pair serves two checks.
    auto* first = new QPushButton("&Apply", &dialog);
    first->setGeometry(10, 50, 120, 30);
    auto* second = new QCheckBox("&Always", &dialog);
    second->setGeometry(100, 60, 200, 30);
    // The frame and the check box inside it are siblings by parent, and their rectangles overlap,
    // yet this is the normal use of a group box and must not be reported.
    auto* frame = new QGroupBox("Frame", &dialog);
    frame->setGeometry(5, 100, 300, 90);
    auto* inside = new QCheckBox("Inside", &dialog);
    inside->setGeometry(20, 130, 200, 20);
    dialog.show();
    QApplication::processEvents();

    const std::vector<DialogFinding> cut = DialogCheck::textFit(&dialog);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_TRUE(cut[0].control.contains("far too long")) << cut[0].describe().toStdString();
    EXPECT_TRUE(cut[0].detail.contains("has 40 x 20") && cut[0].detail.contains("0 px down"))
        << cut[0].describe().toStdString();
    // The shortfall is the text's width less the 40 px of the label. One pixel more is accepted
    // too: a text 200 px wide may be reported as short by 160 or 161.
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    EXPECT_TRUE(cut[0].detail.contains(QString("short by %1 px").arg(needed - 40)) ||
                cut[0].detail.contains(QString("short by %1 px").arg(needed - 39)))
        << cut[0].describe().toStdString();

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
    // Menu titles and the dialog's buttons answer to the same Alt key, so this title clashes with
    // "&Ende" on E. The two entries added next clash on S within their own menu, which makes two
    // findings in all.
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
    // Either order of the two texts will do here, while the menu's entries are expected in the
    // order they were added.
    EXPECT_TRUE(where.contains("Menus: &Einstellungen | &Ende") || where.contains("Menus: &Ende | &Einstellungen"))
        << where.join("; ").toStdString();
    EXPECT_TRUE(where.contains("Einstellungen: &Sprache | &Speichern")) << where.join("; ").toStdString();
}

}  // namespace

namespace {

// A window wider than its screen's free area is told once, across, naming its widest text;
// one that fits is not told at all.
TEST(DialogCheck, AWindowLargerThanItsScreenNamesItsWidestText) {
    QDialog dialog;
    dialog.setWindowTitle("Wide");
    auto* wide = new QLabel(QString("a caption that asks for much room ").repeated(8), &dialog);
    auto* button = new QPushButton("&Short", &dialog);
    button->setGeometry(10, 40, 80, 30);
    dialog.show();
    QApplication::processEvents();
    const QSize room = dialog.screen()->availableGeometry().size();

    dialog.resize(room.width() / 2, room.height() / 2);
    QApplication::processEvents();
    EXPECT_TRUE(DialogCheck::oversize(&dialog).empty());

    // The label gets the full width its text asks for, which makes it the widest control and the
    // one to be named.
    wide->setGeometry(10, 10, wide->sizeHint().width(), 20);
    dialog.resize(room.width() + 100, room.height() / 2);
    QApplication::processEvents();
    const std::vector<DialogFinding> found = DialogCheck::oversize(&dialog);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].kind, DialogFinding::Kind::Oversize);
    EXPECT_TRUE(found[0].control.contains("asks for much room")) << found[0].describe().toStdString();
    // The expected number is taken from the frame, which includes the window's borders: with
    // borders of 2 px on each side, the 100 px added above would be reported as 104.
    EXPECT_TRUE(
        found[0].detail.contains(QString("(%1 px too wide)").arg(dialog.frameGeometry().width() - room.width())))
        << found[0].describe().toStdString();
}

}  // namespace

namespace {

// The command line's fit check finds nothing in a shipped file, and the program's own
// language, folder and file list are as they were afterwards.
TEST(LanguageFitCheck, AShippedFileFitsAndTheLanguageIsAsItWasAfterwards) {
    LanguageTable::resetForTests();
    LanguageTable::setLanguageFolder(VISTREL_LANGUAGE_FOLDER);
    // A language other than the checked one is chosen first, so that a check that left French
    // behind would show.
    LanguageTable::setCurrentLanguageFile("german.lng");

    const std::string french = std::string(VISTREL_LANGUAGE_FOLDER) + "/french.lng";
    const std::vector<LanguageFinding> findings = LanguageFitCheck::check(french);
    for (const LanguageFinding& f : findings) ADD_FAILURE() << f.kind << ": " << f.text;

    EXPECT_EQ(LanguageTable::currentLanguageFile(), "german.lng");
    EXPECT_EQ(LanguageTable::languageFolder(), VISTREL_LANGUAGE_FOLDER);
    // Nothing in this test has asked for the file list, so an entry here could only come from the
    // check.
    EXPECT_TRUE(LanguageTable::languageFiles().empty());
    EXPECT_EQ(uiText("Exit"), "&Beenden") << "german.lng is read again";
    LanguageTable::resetForTests();
}

}  // namespace
