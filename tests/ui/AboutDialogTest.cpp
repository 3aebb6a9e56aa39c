/*
 * Checks the about box from its texts to its moving light. The text tests put a temporary language
 * file in place before building the dialog, then read its widgets. The animation tests start from
 * a dialog with a dark palette, call tick() by hand and compare the composed frame, pixel by
 * pixel, with grabs of the real widgets. The last test leaves the ticking to the dialog's own
 * timer and waits for the light to move.
 */
#include "ui/AboutDialog.h"
#include "ui/LinkLabel.h"
#include "ui/ThemedButton.h"
#include "ui/VisualStyles.h"

#include "tests/ui/TempLanguage.h"
#include "tests/ui/WaitFor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

using vistrel::AboutDialog;

namespace {

// Image equality takes in the pixel format, so grabs are brought to one fixed format before they
// are compared.
QImage snapshot(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A dialog with a dark face, so that the light does not saturate on the background.
struct DarkDialog {
    AboutDialog dialog;
    DarkDialog() {
        // The dialog member is already built when this body runs, so these settings reach it
        // before a test shows it, not during its construction.
        vistrel::setVisualStylesActive(false);
        QCursor::setPos(QPoint(0, 0));
        QPalette pal = dialog.palette();
        // Even at a coefficient of 2 the kernel's peak of 62 adds 124, which takes the brightest
        // channel here from 50 to 174, well short of 255.
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) pal.setColor(role, QColor(30, 40, 50));
        dialog.setPalette(pal);
    }
};

// The index follows the order of Tint::coefficient: blue, green, red.
int channel(QRgb p, int c) { return c == 0 ? qBlue(p) : c == 1 ? qGreen(p) : qRed(p); }

}  // namespace

TEST(AboutDialog, TextsComeFromTheLanguageFile) {
    TempLanguage lang("AboutDlg=Über Vistrel\nLicense=Line 1\\r\\nLine 2\n");
    AboutDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Über Vistrel"));
    EXPECT_EQ(d.licenceBox()->toPlainText(), QStringLiteral("Line 1\nLine 2"));
    // Two blocks mean that the \r\n pair made one break; a break for each character would give
    // three.
    EXPECT_EQ(d.licenceBox()->document()->blockCount(), 2);
    EXPECT_EQ(d.versionLabel()->text(), QStringLiteral("Vistrel Version 0.006 alpha"));
    EXPECT_EQ(d.versionLabel()->url(), QStringLiteral("https://vistrel.org"));
    // The version line is wide enough for its text.
    EXPECT_GE(d.versionLabel()->width(), d.versionLabel()->fontMetrics().horizontalAdvance(d.versionLabel()->text()));

    QStringList labels;
    const QLabel* heading = nullptr;
    const QLabel* xvid = nullptr;
    for (QLabel* l : d.findChildren<QLabel*>()) {
        labels << l->text();
        if (l->text() == QStringLiteral("Based on:")) heading = l;
        if (l->text().contains(QStringLiteral("xvid.com"))) xvid = l;
    }
    // The credit line keeps clear of its heading whatever the font.
    ASSERT_TRUE(heading && xvid);
    // Both positions must share a parent for this to hold, and the advance is measured in the
    // heading's own font.
    EXPECT_GT(xvid->x(), heading->x() + heading->fontMetrics().horizontalAdvance(heading->text()));
    EXPECT_TRUE(labels.filter(QStringLiteral("xvid.com")).size() == 1) << labels.join('|').toStdString();
    EXPECT_TRUE(labels.filter(QStringLiteral("qt.io")).size() == 1) << labels.join('|').toStdString();
}

TEST(AboutDialog, MissingKeysShowTheKeys) {
    TempLanguage lang("LanguageName=Test\n");
    AboutDialog d;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("AboutDlg"));
    EXPECT_EQ(d.licenceBox()->toPlainText(), QStringLiteral("License"));
}

TEST(AboutDialog, AnimatesOnlyWhereAPixelTakes32Bits) {
    // A depth of 24 passes too, as screens often report it for pixels stored in 32 bits with a
    // spare byte.
    for (auto [depth, animates] :
         std::vector<std::pair<int, bool>>{{32, true}, {24, true}, {16, false}, {15, false}, {8, false}})
        EXPECT_EQ(AboutDialog::animatesAtDepth(depth), animates) << depth;
}

TEST(AboutDialog, EnterInTheLicenceBoxDoesNotPressOk) {
    AboutDialog d;
    d.show();
    d.licenceBox()->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d.licenceBox(), &press);
    // A key the box ignored would travel on to the dialog and could press its default button.
    // Visibility is checked as well because a result of 0 is also what a rejected dialog returns.
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), 0);
}

TEST(AboutDialog, FirstTickFreezesTheBoxAndLightsTheSpot) {
    DarkDialog f;
    AboutDialog& d = f.dialog;
    d.show();
    EXPECT_TRUE(d.licenceBox()->isEnabled());
    const QImage before = snapshot(&d);
    const std::vector<int>& k = d.kernel();

    // Drive the ticks by hand; the timer would add its own at any processEvents.
    for (int t = 0; t < 3; ++t) {
        // Copies, taken before tick(), because the tick draws with these values and then advances
        // them.
        const AboutDialog::Spot spot = d.spot();
        const AboutDialog::Tint tint = d.tint();
        d.tick();
        EXPECT_FALSE(d.licenceBox()->isEnabled());
        const QImage& frame = d.frame();
        ASSERT_EQ(frame.size(), before.size());
        const QRect square(spot.x0, spot.y0, 60, 60);
        const QRect ok = d.okButton()->geometry();
        int changed = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (frame.pixel(x, y) == before.pixel(x, y)) continue;
                ++changed;
                // The earlier grab shows the box enabled, so greying it in the frame would fail
                // here.
                ASSERT_TRUE(square.contains(x, y) || ok.contains(x, y)) << "tick " << t << " at " << x << "," << y;
            }
        // Of the square's 3600 pixels only a disc is lit, at most about 2460 for a radius of 28,
        // and faint ones can truncate to no change.
        EXPECT_GT(changed, 2000) << "tick " << t;
        // The centre gains trunc(62 x coefficient) per channel, each with its own coefficient.
        const QRgb b = before.pixel(spot.x0 + 30, spot.y0 + 30);
        // A coefficient of 0.5 adds 31 here; 0.53 gives 32.86 and adds 32.
        const QRgb p = frame.pixel(spot.x0 + 30, spot.y0 + 30);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(channel(p, c), std::min(255, channel(b, c) + int(62 * tint.coefficient[c])))
                << "tick " << t << " channel " << c;
        EXPECT_EQ(k[30 + 60 * 30], 62);
    }
    // The spot's corner went (0,0), (3,1), (6,3) and now waits at (9,6).
    EXPECT_EQ(d.spot().x0, 9);
    // A stray timer tick would have left the corner at (12,10).
    EXPECT_EQ(d.spot().y0, 6);
}

TEST(AboutDialog, OkButtonIsDrawnFromLifeEveryTick) {
    DarkDialog f;
    AboutDialog& d = f.dialog;
    d.show();
    vistrel::ThemedButton* ok = d.okButton();
    const QRect r = ok->geometry();

    d.tick();
    const QImage idle = d.frame().copy(r);
    EXPECT_EQ(idle, snapshot(ok));

    // Hover: the face lightens in the next frame.
    const QPoint inside(r.width() / 2, r.height() / 2);
    QCursor::setPos(ok->mapToGlobal(inside));
    QMouseEvent move(QEvent::MouseMove, QPointF(inside), QPointF(ok->mapToGlobal(inside)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    // Sent directly, the event arrives before the next line without a turn of the event loop, in
    // which the timer could tick.
    QApplication::sendEvent(ok, &move);
    ASSERT_TRUE(ok->isHovered());
    d.tick();
    const QImage hovered = d.frame().copy(r);
    EXPECT_NE(hovered, idle);
    EXPECT_EQ(hovered, snapshot(ok));
    // A darker face would also differ from the idle one; this settles the direction.
    EXPECT_GT(qRed(hovered.pixel(r.width() / 4, 3)), qRed(idle.pixel(r.width() / 4, 3)));

    // Held down: the edges swap colours.
    ok->setDown(true);
    // The frame changes only when a tick composes it. setDown() alters the look without a click,
    // so the dialog stays open.
    d.tick();
    const QImage down = d.frame().copy(r);
    EXPECT_NE(down, hovered);
    EXPECT_EQ(down, snapshot(ok));
    ok->setDown(false);
}

TEST(AboutDialog, TimerMovesTheLightOnScreenAndStopsWithTheBox) {
    DarkDialog f;
    AboutDialog& d = f.dialog;
    d.show();
    ASSERT_TRUE(d.animating());  // the offscreen screen stores 32 bits per pixel
    EXPECT_EQ(d.tickInterval(), 25);
    // At 3 pixels a tick this takes five ticks, about 125 ms.
    ASSERT_TRUE(waitFor([&] { return d.spot().x0 >= 15; }));
    EXPECT_TRUE(d.overlay()->isVisible());

    // What the box shows is the composed frame, light included.
    const QImage shown = snapshot(&d);
    // No events run between the grab and the loop, so this reference still holds the picture that
    // was shown.
    const QImage& frame = d.frame();
    ASSERT_EQ(shown.size(), frame.size());
    int differing = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) differing += shown.pixel(x, y) != frame.pixel(x, y);
    EXPECT_EQ(differing, 0);

    d.accept();
    EXPECT_FALSE(d.animating());
}
