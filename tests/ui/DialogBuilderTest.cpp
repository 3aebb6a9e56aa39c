#include "ui/DialogBuilder.h"
#include "ui/ThemedButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

using vistrel::DialogBuilder;
namespace t = vistrel::templates;

TEST(DialogBuilder, DialogUnitsRoundToNearestPixel) {
    struct Case {
        int dlu, unit, divisor, px;
    };
    const Case cases[] = {
        {0, 6, 4, 0},    {4, 6, 4, 6},   {7, 6, 4, 11},  // 10.5 rounds up
        {1, 5, 4, 1},                                    // 1.25
        {3, 7, 4, 5},                                    // 5.25
        {14, 13, 8, 23},                                 // 22.75
        {8, 13, 8, 13},  {-2, 6, 4, -3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DialogBuilder::dluToPixels(c.dlu, c.unit, c.divisor), c.px)
            << c.dlu << " x " << c.unit << " / " << c.divisor;
}

// Geometry comes from the application font's metrics: a larger font gives a larger dialog,
// and controls keep their template positions in those units.
TEST(DialogBuilder, GeometryFollowsApplicationFont) {
    const QFont saved = QApplication::font();
    for (int pixelSize : {11, 17}) {
        QFont f = saved;
        f.setPixelSize(pixelSize);
        QApplication::setFont(f);
        const QFontMetrics fm(f);
        const int cw = qRound(fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
        const int lh = fm.height();
        EXPECT_EQ(DialogBuilder::averageLetterWidth(fm), cw);
        const auto px = [&](int dlu, int unit, int div) { return DialogBuilder::dluToPixels(dlu, unit, div); };

        QDialog dialog;
        DialogBuilder b(&dialog, 130);
        EXPECT_EQ(dialog.size(), QSize(px(157, cw, 4), px(47, lh, 8)));
        EXPECT_EQ(dialog.windowTitle(), "Communication setting");
        // OK at 74,26 34 x 14; Cancel at 116,26.
        EXPECT_EQ(b.control(1)->geometry(),
                  QRect(px(74, cw, 4), px(26, lh, 8), px(108, cw, 4) - px(74, cw, 4), px(40, lh, 8) - px(26, lh, 8)));
        EXPECT_EQ(b.control(2)->x(), px(116, cw, 4));
    }
    QApplication::setFont(saved);
}

TEST(DialogBuilder, KindsBecomeTheirWidgets) {
    QDialog dialog;
    DialogBuilder b(&dialog, 132);
    EXPECT_NE(b.button(1044), nullptr);
    EXPECT_NE(b.checkBox(1019), nullptr);
    EXPECT_NE(b.radioButton(1042), nullptr);
    EXPECT_NE(b.groupBox(1065), nullptr);
    EXPECT_NE(b.label(1062), nullptr);
    EXPECT_NE(b.lineEdit(1020), nullptr);
    EXPECT_NE(b.lineEdit(1040), nullptr);
    EXPECT_NE(b.spin(1021), nullptr);
    EXPECT_NE(b.slider(1013), nullptr);
    EXPECT_NE(b.comboBox(1039), nullptr);
    EXPECT_EQ(b.control(4242), nullptr);
    EXPECT_EQ(b.label(1019), nullptr);  // a check box is not a label

    EXPECT_TRUE(b.button(1)->isDefault());
    EXPECT_FALSE(b.button(2)->isDefault());
    EXPECT_EQ(b.slider(1013)->orientation(), Qt::Horizontal);
    EXPECT_EQ(b.slider(1013)->tickPosition(), QSlider::NoTicks);
    EXPECT_FALSE(b.comboBox(1039)->isEditable());
    // Every "seconds" label and "Calc" button is its own control.
    EXPECT_NE(b.label(1062), b.label(1063));

    QDialog about;
    DialogBuilder a(&about, 100);
    ASSERT_NE(a.textBox(1018), nullptr);
    EXPECT_TRUE(a.textBox(1018)->isReadOnly());

    QDialog main;
    DialogBuilder m(&main, 102);
    ASSERT_NE(m.frame(1000), nullptr);
    EXPECT_EQ(m.frame(1032), nullptr);
    EXPECT_EQ(m.frame(1000)->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_TRUE(m.frame(1000)->autoFillBackground());
    EXPECT_FALSE(m.button(1)->isEnabled());
    EXPECT_FALSE(m.comboBox(1033)->isEnabled());
    EXPECT_TRUE(m.button(2)->isEnabled());
    EXPECT_EQ(m.label(1056)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_EQ(m.label(1032)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(m.label(1032)->buddy(), m.comboBox(1033));
    // The drop-down is one line high; its template height is the open list.
    EXPECT_LT(m.comboBox(1033)->height(), m.toPixelsY(186) / 2);

    QDialog countdown;
    DialogBuilder c(&countdown, 134);
    EXPECT_EQ(c.label(1028)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_NE(c.progressBar(1027), nullptr);
}

TEST(DialogBuilder, RadioButtonsOfOneGroupExcludeEachOther) {
    QDialog dialog;
    DialogBuilder b(&dialog, 132);
    b.radioButton(1042)->click();
    b.radioButton(1043)->click();
    EXPECT_FALSE(b.radioButton(1042)->isChecked());
    EXPECT_TRUE(b.radioButton(1043)->isChecked());
    b.radioButton(1042)->click();
    EXPECT_FALSE(b.radioButton(1043)->isChecked());
}

// A group box's access key, in the template's text or one a language file gives it, moves
// the focus into the box: to its first control, or the checked one of its radio buttons.
TEST(DialogBuilder, GroupBoxAccessKeyMovesTheFocusIntoTheBox) {
    QDialog dialog;
    DialogBuilder b(&dialog, 132);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const struct {
        const char* text;
        Qt::Key key;
        int checked;  // 0: none
        int focused;
    } cases[] = {{"Enco&ding:", Qt::Key_D, 0, 1042}, {"&Kodierung:", Qt::Key_K, 1043, 1043}};
    for (const auto& c : cases) {
        b.setControlText(1065, QString::fromUtf8(c.text));
        if (c.checked) b.radioButton(c.checked)->setChecked(true);
        b.lineEdit(1046)->setFocus();
        QTest::keyClick(&dialog, c.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), b.control(c.focused)) << c.text;
    }
}

TEST(DialogBuilder, NumberEditTakesDigitsOnlyWithTemplateAlignment) {
    QDialog settings;
    DialogBuilder s(&settings, 132);
    QLineEdit* fps = s.lineEdit(1006);
    QTest::keyClicks(fps, "1a2-3 4");
    EXPECT_EQ(fps->text(), "1234");
    EXPECT_EQ(fps->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    QDialog interval;
    DialogBuilder i(&interval, 138);
    EXPECT_EQ(i.lineEdit(1048)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    // Plain text fields take anything.
    QTest::keyClicks(s.lineEdit(1046), "%Y-%M x");
    EXPECT_EQ(s.lineEdit(1046)->text(), "%Y-%M x");
}

TEST(DialogBuilder, SpinStepsFromItsEditsNumber) {
    QDialog dialog;
    DialogBuilder b(&dialog, 138);
    QLineEdit* hours = b.lineEdit(1049);
    QSpinBox* spin = b.spin(1053);
    spin->setRange(0, 23);

    // Sits at the edit's right edge inside the edit's template rectangle.
    const QRect templ = b.toPixels(54, 7, 28, 14);
    EXPECT_EQ(spin->geometry().right(), templ.right());
    EXPECT_EQ(hours->geometry().right() + 1, spin->geometry().left());
    EXPECT_EQ(hours->x(), templ.x());

    hours->setText("7");
    spin->stepBy(1);
    EXPECT_EQ(hours->text(), "8");
    hours->setText("23");
    spin->stepBy(1);
    EXPECT_EQ(hours->text(), "23");  // held at the range's end
    hours->setText("0");
    spin->stepBy(-1);
    EXPECT_EQ(hours->text(), "0");

    // Setting a range does not touch what the edit shows.
    hours->setText("5");
    spin->setRange(1, 1000);
    EXPECT_EQ(hours->text(), "5");

    // The arrow keys in the edit step it too.
    hours->setFocus();
    QTest::keyClick(hours, Qt::Key_Up);
    EXPECT_EQ(hours->text(), "6");
    QTest::keyClick(hours, Qt::Key_Down);
    QTest::keyClick(hours, Qt::Key_Down);
    EXPECT_EQ(hours->text(), "4");

    // Large numbers are written plainly, without separators.
    QSpinBox* days = b.spin(1052);
    days->setRange(0, 2147483647);
    b.lineEdit(1048)->setText("99999");
    days->stepBy(1);
    EXPECT_EQ(b.lineEdit(1048)->text(), "100000");
}

TEST(DialogBuilder, SetControlTextAndReplaceControl) {
    QDialog dialog;
    DialogBuilder b(&dialog, 102);
    EXPECT_TRUE(b.setControlText(1, "Stop"));
    EXPECT_EQ(b.button(1)->text(), "Stop");
    EXPECT_TRUE(b.setControlText(1036, "1234"));
    EXPECT_EQ(b.label(1036)->text(), "1234");
    EXPECT_FALSE(b.setControlText(1035, "x"));  // a black rectangle has no text
    EXPECT_FALSE(b.setControlText(777, "x"));

    const QRect where = b.control(1000)->geometry();
    auto* preview = new QWidget;
    EXPECT_EQ(b.replaceControl(1000, preview), preview);
    EXPECT_EQ(b.control(1000), preview);
    EXPECT_EQ(preview->parentWidget(), &dialog);
    EXPECT_EQ(preview->geometry(), where);
    EXPECT_EQ(b.replaceControl(777, new QWidget(&dialog)), nullptr);

    // Labels follow their buddy to its replacement.
    auto* zoom = new QComboBox;
    b.replaceControl(1033, zoom);
    EXPECT_EQ(b.label(1032)->buddy(), zoom);
    EXPECT_FALSE(zoom->isEnabled());
}

// Catches slips in the template data: duplicate ids, controls outside their dialog.
TEST(DialogTemplates, ControlsAreUniqueAndInsideTheirDialog) {
    for (int id : {100, 102, 130, 132, 134, 138}) {
        const t::DialogTemplate* d = t::dialogTemplate(id);
        ASSERT_NE(d, nullptr) << id;
        EXPECT_EQ(d->id, id);
        QSet<int> ids;
        for (const t::ControlTemplate& c : d->controls) {
            if (c.id >= 0) {
                EXPECT_FALSE(ids.contains(c.id)) << "template " << id << " duplicate " << c.id;
            }
            ids.insert(c.id);
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            EXPECT_LE(c.x + c.width, d->width) << "template " << id << " control " << c.id;
            // A drop-down's height is its open list, which may hang below the dialog.
            if (c.kind != t::ControlKind::DropDownList) {
                EXPECT_LE(c.y + c.height, d->height) << "template " << id << " control " << c.id;
            }
        }
        EXPECT_TRUE(ids.contains(1)) << id;
    }
    EXPECT_EQ(t::dialogTemplate(129), nullptr);
}

TEST(DialogBuilder, MenuBarCarriesCommandNumbers) {
    QMenuBar bar;
    DialogBuilder::buildMenuBar(&bar, t::mainMenu());
    const QList<QAction*> titles = bar.actions();
    ASSERT_EQ(titles.size(), 4);
    EXPECT_EQ(titles[0]->text(), "&Camera");
    EXPECT_EQ(titles[1]->text(), "S&ettings");
    EXPECT_EQ(titles[2]->text(), "&View");
    EXPECT_EQ(titles[3]->text(), "&Help");

    struct Item {
        int command;
        const char* text;
        QAction* title;
    };
    for (const Item& item : {Item{32771, "&Connect", titles[0]}, Item{32790, "&Network Camera...", titles[0]},
                             Item{32791, "Share as &Webcam", titles[0]}, Item{32772, "&Disconnect", titles[0]},
                             Item{32792, "Camera Con&trols...", titles[0]}, Item{2, "E&xit", titles[0]},
                             Item{32778, "&Capture", titles[1]}, Item{32850, "&Large Viewfinder", titles[2]},
                             Item{32873, "Focus Sc&ore", titles[2]}, Item{32781, "Cameras &support", titles[3]},
                             Item{32780, "&About Vistrel...", titles[3]}}) {
        QAction* a = DialogBuilder::findAction(&bar, item.command);
        ASSERT_NE(a, nullptr) << item.command;
        EXPECT_EQ(a->text(), item.text);
        QList<QAction*> siblings = item.title->menu()->actions();
        EXPECT_TRUE(siblings.contains(a)) << item.text;
    }
    EXPECT_EQ(DialogBuilder::findAction(&bar, 12345), nullptr);
    EXPECT_EQ(DialogBuilder::findAction(&bar, 0), nullptr);

    // Camera: Connect, Network Camera, Share as Webcam, Disconnect, separator, Camera Controls,
    // separator, Exit. Settings: Language submenu holding a lone separator, then Capture.
    const QList<QAction*> camera = titles[0]->menu()->actions();
    ASSERT_EQ(camera.size(), 8);
    EXPECT_TRUE(camera[4]->isSeparator());
    EXPECT_TRUE(camera[6]->isSeparator());
    const QList<QAction*> settings = titles[1]->menu()->actions();
    ASSERT_EQ(settings.size(), 2);
    ASSERT_NE(settings[0]->menu(), nullptr);
    EXPECT_EQ(settings[0]->text(), "&Language");
    ASSERT_EQ(settings[0]->menu()->actions().size(), 1);
    EXPECT_TRUE(settings[0]->menu()->actions()[0]->isSeparator());
}

// Captions get the room they need, in whatever font the desktop uses, and keep the side
// they are anchored to.
TEST(DialogBuilder, CaptionsWidenInsteadOfClipping) {
    for (int id : {100, 102, 130, 132, 134, 138}) {
        QDialog dialog;
        DialogBuilder b(&dialog, id);
        for (QWidget* w : dialog.findChildren<QWidget*>()) {
            auto* l = qobject_cast<QLabel*>(w);
            const bool caption = (l != nullptr && !l->wordWrap() && l->pixmap().isNull()) ||
                                 qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
            if (caption) {
                EXPECT_GE(w->width(), w->sizeHint().width())
                    << "template " << id << " " << w->objectName().toStdString();
            }
        }
    }

    QDialog dialog;
    DialogBuilder b(&dialog, 102);
    const QRect scale = b.label(1036)->geometry();  // right-aligned
    const QRect zoom = b.label(1032)->geometry();   // left-aligned
    b.setControlText(1036, "123456789012345678901234567890");
    b.setControlText(1032, "A much longer zoom caption:");
    EXPECT_EQ(b.label(1036)->geometry().right(), scale.right());
    EXPECT_GT(b.label(1036)->width(), scale.width());
    EXPECT_EQ(b.label(1032)->x(), zoom.x());
    EXPECT_GE(b.label(1032)->width(), b.label(1032)->sizeHint().width());
    // Back to a short caption: the room stays, so that a changing text does not make the
    // dialog jump.
    const QRect widened = b.label(1036)->geometry();
    b.setControlText(1036, "0");
    EXPECT_EQ(b.label(1036)->geometry(), widened);
    // The multi-line graph caption wraps in its box instead.
    EXPECT_TRUE(b.label(1056)->wordWrap());
    EXPECT_EQ(b.label(1056)->geometry(), b.toPixels(120, 186, 32, 24));
}
