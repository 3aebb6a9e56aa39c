/*
 * Checks a clickable link label by the pixels it paints and the addresses it opens. Fixture puts
 * the label in a small window, replaces the opener with one that only records, and sends mouse
 * events with the real cursor moved along. The tests then grab the label and count its colours,
 * since the colour depends on both the button and the cursor's place. Each test builds its own
 * Fixture, so no press or opened address carries over.
 */
#include "tests/ui/WaitFor.h"
#include "ui/LinkLabel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>

#include <memory>

using vistrel::LinkLabel;

namespace {

const QColor kFace(200, 200, 200);

// A link label alone in a window, with crisp text so every ink pixel has the pen's colour.
struct Fixture {
    // The window owns the label as its parent. It must be declared first, because the label's
    // initialiser uses it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    LinkLabel* label = new LinkLabel(QStringLiteral("Vistrel Version 0.006 alpha"), window.get());
    std::vector<QUrl> opened;

    Fixture() {
        window->setGeometry(100, 100, 300, 80);
        label->setGeometry(10, 10, 240, 24);
        QPalette pal = label->palette();
        // Both roles get the same colour, so the background equals kFace whichever of them the
        // label fills it with.
        pal.setColor(QPalette::Button, kFace);
        pal.setColor(QPalette::Window, kFace);
        label->setPalette(pal);
        QFont f = QApplication::font();
        f.setStyleStrategy(QFont::NoAntialias);
        label->setFont(f);
        label->setUrl(QStringLiteral("https://vistrel.org"));
        label->setOpener([this](const QUrl& url) { opened.push_back(url); });
        window->show();
        QCursor::setPos(QPoint(0, 0));
    }

    QImage image() const { return label->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The cursor is moved as well, because the label looks at its position and not only at the
    // event. A release reports no button as still held, as Qt does. sendEvent delivers at once, so
    // the label's state can be read on return.
    void mouse(QEvent::Type type, QPoint local) {
        QCursor::setPos(label->mapToGlobal(local));
        QMouseEvent e(type, QPointF(local), QPointF(label->mapToGlobal(local)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    }
};

// Counts of ink pixels by colour: the face and anything else.
struct Ink {
    int blue = 0;
    int purple = 0;
    int other = 0;
};

Ink inkOf(const QImage& img) {
    Ink ink;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c == kFace) continue;
            if (c == LinkLabel::normalColor())
                ++ink.blue;
            else if (c == LinkLabel::pressedColor())
                ++ink.purple;
            else
                ++ink.other;
        }
    return ink;
}

// The longest run of one colour along a row: the underline spans the whole text.
int longestRun(const QImage& img, const QColor& c) {
    int best = 0;
    for (int y = 0; y < img.height(); ++y) {
        int run = 0;
        for (int x = 0; x < img.width(); ++x) {
            // Another colour sets the run back to 0, and so does a new row: two matching pixels, a
            // gap and three more give 3.
            run = img.pixelColor(x, y) == c ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

}  // namespace

TEST(LinkLabel, ReadsBlueAndUnderlined) {
    Fixture f;
    const QImage img = f.image();
    const Ink ink = inkOf(img);
    EXPECT_GT(ink.blue, 50);
    EXPECT_EQ(ink.purple, 0);
    EXPECT_EQ(ink.other, 0);
    const int textWidth = f.label->fontMetrics().horizontalAdvance(f.label->text());
    // Letters have gaps between them, so only the underline can give a run as long as the text; 2
    // px are allowed for its ends.
    EXPECT_GE(longestRun(img, LinkLabel::normalColor()), textWidth - 2);
}

TEST(LinkLabel, PurpleWhileHeldOnItBlueAgainAfterSlidingOffAndNothingOpens) {
    Fixture f;
    f.mouse(QEvent::MouseButtonPress, QPoint(20, 8));
    EXPECT_TRUE(f.label->isTracking());
    Ink ink = inkOf(f.image());
    EXPECT_GT(ink.purple, 50);
    EXPECT_EQ(ink.blue, 0);

    // No mouse event reaches the label after the cursor leaves; the poll notices.
    QCursor::setPos(f.label->mapToGlobal(QPoint(20, 60)));
    // Drawn before the poll has run: the colour follows the cursor, not just the button.
    EXPECT_EQ(inkOf(f.image()).purple, 0);
    EXPECT_TRUE(waitFor([&] { return !f.label->isTracking(); }, 500));
    ink = inkOf(f.image());
    EXPECT_GT(ink.blue, 50);
    EXPECT_EQ(ink.purple, 0);

    f.mouse(QEvent::MouseButtonRelease, QPoint(20, 60));
    EXPECT_TRUE(f.opened.empty());
}

TEST(LinkLabel, OpensOnReleaseOverTheLabelOnly) {
    // The label is 240 x 24, so its last pixel is 239, 23. A release at 240, 24 is one past it and
    // still opens, while x = 241 and x = -1 do not.
    struct Case {
        QPoint press;
        QPoint release;
        bool opens;
    } cases[] = {
        {{20, 8}, {30, 10}, true},
        {{20, 8}, {240, 24}, true},  // the right and bottom edges count as inside
        {{20, 8}, {241, 10}, false},
        {{20, 8}, {-1, 10}, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.mouse(QEvent::MouseButtonPress, c.press);
        // Still on the label: the link stays purple until the release.
        if (c.opens) {
            // Only the cursor moves here, with no event sent, so the purple must come from the
            // cursor's position while the button is down.
            QCursor::setPos(f.label->mapToGlobal(c.release));
            EXPECT_GT(inkOf(f.image()).purple, 50);
        }
        f.mouse(QEvent::MouseButtonRelease, c.release);
        EXPECT_FALSE(f.label->isTracking());
        ASSERT_EQ(f.opened.size(), c.opens ? 1u : 0u) << c.release.x() << "," << c.release.y();
        if (c.opens) {
            EXPECT_EQ(f.opened.front(), QUrl(QStringLiteral("https://vistrel.org")));
        }
        QCursor::setPos(QPoint(0, 0));
        EXPECT_GT(inkOf(f.image()).blue, 50);
    }
}

TEST(LinkLabel, DoubleClickPressesLikeAClick) {
    Fixture f;
    // Qt sends the second press of a quick pair as a double click instead of a press. A label that
    // ignored it would miss every second click.
    f.mouse(QEvent::MouseButtonDblClick, QPoint(20, 8));
    EXPECT_TRUE(f.label->isPressed());
    EXPECT_GT(inkOf(f.image()).purple, 50);
    f.mouse(QEvent::MouseButtonRelease, QPoint(20, 8));
    EXPECT_FALSE(f.label->isPressed());
    EXPECT_EQ(f.opened.size(), 1u);
}
