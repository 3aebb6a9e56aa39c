#include "tests/ui/WaitFor.h"
#include "ui/ThemedButton.h"
#include "ui/VisualStyles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSet>

#include <memory>

using vistrel::ThemedButton;

namespace {

const QColor kFace(212, 208, 200);
const QColor kLight(250, 250, 250);     // highlight
const QColor kMidlight(230, 226, 220);  // 3D light
const QColor kDark(128, 128, 128);      // button shadow
const QColor kShadow(64, 64, 64);       // 3D dark shadow
const QColor kText(0, 0, 0);
const QColor kGrayText(100, 110, 120);
const QColor kFocus(0, 0, 255);

QPalette testPalette(const QColor& face = kFace) {
    QPalette pal;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Button, face);
        pal.setColor(group, QPalette::Light, kLight);
        pal.setColor(group, QPalette::Midlight, kMidlight);
        pal.setColor(group, QPalette::Dark, kDark);
        pal.setColor(group, QPalette::Shadow, kShadow);
        pal.setColor(group, QPalette::ButtonText, kText);
        pal.setColor(group, QPalette::WindowText, kFocus);
    }
    pal.setColor(QPalette::Disabled, QPalette::Text, kGrayText);
    return pal;
}

// A lone button in its own top-level window, with crisp (unsmoothed) text so that every
// ink pixel has exactly the pen's colour.
struct Fixture {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    ThemedButton* button = new ThemedButton(window.get());

    explicit Fixture(const QString& caption = QString(), const QColor& face = kFace) {
        vistrel::setVisualStylesActive(false);
        window->setGeometry(100, 100, 200, 100);
        button->setGeometry(10, 10, 90, 28);
        button->setPalette(testPalette(face));
        QFont f = QApplication::font();
        f.setStyleStrategy(QFont::NoAntialias);
        button->setFont(f);
        button->setText(caption);
        window->show();
    }

    QImage image() const { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QColor at(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

QSet<QPair<int, int>> pixelsOf(const QImage& img, const QColor& c, int margin = 2) {
    QSet<QPair<int, int>> set;
    for (int y = margin; y < img.height() - margin; ++y)
        for (int x = margin; x < img.width() - margin; ++x)
            if (img.pixelColor(x, y) == c) set.insert({x, y});
    return set;
}

void moveMouseTo(ThemedButton* b, QPoint local) {
    QCursor::setPos(b->mapToGlobal(local));
    QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(b->mapToGlobal(local)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(b, &move);
}

}  // namespace

// Edges: a one-pixel frame for every button, a second inner frame for the default button,
// none for a flat one; holding the button down gives each edge its opposite's colour.
TEST(ThemedButton, EdgesFollowKindAndPressedState) {
    struct Case {
        const char* name;
        bool isDefault, flat, pressed;
        QColor outerTopLeft, innerTopLeft, outerBottomRight, innerBottomRight;
    };
    const Case cases[] = {
        {"plain", false, false, false, kLight, kFace, kShadow, kFace},
        {"plain pressed", false, false, true, kShadow, kFace, kLight, kFace},
        {"default", true, false, false, kLight, kMidlight, kShadow, kDark},
        {"default pressed", true, false, true, kShadow, kDark, kLight, kMidlight},
        {"flat", false, true, false, kFace, kFace, kFace, kFace},
        {"flat pressed", false, true, true, kFace, kFace, kFace, kFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.button->setDefault(c.isDefault);
        f.button->setFlat(c.flat);
        f.button->setDown(c.pressed);
        const QImage img = f.image();
        const int w = img.width(), h = img.height();
        EXPECT_EQ(at(img, 0, 0), c.outerTopLeft);
        EXPECT_EQ(at(img, 0, h / 2), c.outerTopLeft);
        EXPECT_EQ(at(img, w / 2, 0), c.outerTopLeft);
        EXPECT_EQ(at(img, w - 2, 0), c.outerTopLeft);
        EXPECT_EQ(at(img, 1, h / 2), c.innerTopLeft);
        EXPECT_EQ(at(img, w / 2, 1), c.innerTopLeft);
        EXPECT_EQ(at(img, w - 3, 1), c.innerTopLeft);
        // The bottom-right edges are drawn last and own both far corners.
        EXPECT_EQ(at(img, w - 1, 0), c.outerBottomRight);
        EXPECT_EQ(at(img, 0, h - 1), c.outerBottomRight);
        EXPECT_EQ(at(img, w - 1, h / 2), c.outerBottomRight);
        EXPECT_EQ(at(img, w / 2, h - 1), c.outerBottomRight);
        EXPECT_EQ(at(img, w - 2, h / 2), c.innerBottomRight);
        EXPECT_EQ(at(img, w / 2, h - 2), c.innerBottomRight);
        EXPECT_EQ(at(img, w / 2, 2), kFace);
        EXPECT_EQ(at(img, 2, h / 2), kFace);
    }
}

TEST(ThemedButton, HoverLightensFaceAndEndsWhenCursorLeaves) {
    struct Case {
        QColor face, lit;
    };
    for (const Case& c : {Case{kFace, QColor(242, 237, 228)}, Case{QColor(240, 240, 240), QColor(255, 255, 255)}}) {
        Fixture f(QString(), c.face);
        moveMouseTo(f.button, QPoint(20, 10));
        ASSERT_TRUE(f.button->isHovered());
        EXPECT_EQ(at(f.image(), 5, 5), c.lit);

        // The poll notices that the cursor went elsewhere, without any event for the button.
        QCursor::setPos(f.button->mapToGlobal(QPoint(150, 150)));
        EXPECT_TRUE(waitFor([&] { return !f.button->isHovered(); }));
        EXPECT_EQ(at(f.image(), 5, 5), c.face);
    }
}

TEST(ThemedButton, CursorOnRightBottomEdgeCountsAsInside) {
    Fixture f;
    moveMouseTo(f.button, QPoint(f.button->width(), f.button->height()));
    EXPECT_TRUE(f.button->isHovered());
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5 * ThemedButton::kHoverPollMs) QApplication::processEvents();
    EXPECT_TRUE(f.button->isHovered());
    QCursor::setPos(f.button->mapToGlobal(QPoint(f.button->width() + 1, 5)));
    EXPECT_TRUE(waitFor([&] { return !f.button->isHovered(); }));
}

// The caption is centred one pixel above the middle and shifts right and down by one while
// the button is held down.
TEST(ThemedButton, CaptionCentredAndShiftedWhenPressed) {
    Fixture f("Exit");
    const QFontMetrics fm(f.button->font());
    const QImage up = f.image();
    const QSet<QPair<int, int>> ink = pixelsOf(up, kText);
    ASSERT_FALSE(ink.isEmpty());
    int left = 1000, right = -1;
    for (const auto& p : ink) {
        left = std::min(left, p.first);
        right = std::max(right, p.first);
    }
    // Glyph ink sits inside the advance box that starts at (w - tw) / 2.
    const int x = (up.width() - fm.horizontalAdvance("Exit")) / 2;
    EXPECT_GE(left, x);
    EXPECT_LE(right, x + fm.horizontalAdvance("Exit"));
    EXPECT_LE(std::abs((left + right + 1) - up.width()), 3) << "ink not centred";

    f.button->setDown(true);
    QSet<QPair<int, int>> shifted;
    for (const auto& p : ink) shifted.insert({p.first + 1, p.second + 1});
    EXPECT_EQ(pixelsOf(f.image(), kText), shifted);
}

TEST(ThemedButton, MnemonicUnderline) {
    const auto render = [](const QString& caption) { return Fixture(caption).image(); };
    const QImage plain = render("Exit");
    const QImage marked = render("E&xit");
    ASSERT_NE(plain, marked);

    // The only difference is an underline below the "x".
    Fixture probe("Exit");
    const QFontMetrics fm(probe.button->font());
    const int x0 = (plain.width() - fm.horizontalAdvance("Exit")) / 2;
    const int y0 = (plain.height() - fm.height()) / 2 - 1;
    const int xFrom = x0 + fm.horizontalAdvance("E");
    const int xTo = x0 + fm.horizontalAdvance("Ex");
    int diffs = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (plain.pixel(x, y) == marked.pixel(x, y)) continue;
            ++diffs;
            EXPECT_GE(x, xFrom - 1);
            EXPECT_LE(x, xTo);
            EXPECT_GE(y, y0 + fm.ascent());
            EXPECT_EQ(marked.pixelColor(x, y), kText);
        }
    }
    EXPECT_GE(diffs, fm.horizontalAdvance("x"));

    // Every "&" is removed; the character that lands on the first one's place is underlined,
    // and a trailing "&" underlines nothing.
    EXPECT_EQ(render("A&&B"), render("A&B"));
    EXPECT_EQ(render("Exit&"), plain);
    EXPECT_EQ(render("&Ex&it"), render("&Exit"));
}

// Disabled: white copy one pixel right and down, grey text on top of it.
TEST(ThemedButton, DisabledCaptionIsEmbossed) {
    Fixture enabled("Cancel");
    const QSet<QPair<int, int>> ink = pixelsOf(enabled.image(), kText);
    ASSERT_FALSE(ink.isEmpty());

    Fixture disabled("Cancel");
    disabled.button->setEnabled(false);
    const QImage img = disabled.image();
    EXPECT_TRUE(pixelsOf(img, kText).isEmpty());
    EXPECT_EQ(pixelsOf(img, kGrayText), ink);
    QSet<QPair<int, int>> expectedWhite;
    for (const auto& p : ink) {
        const QPair<int, int> s{p.first + 1, p.second + 1};
        if (!ink.contains(s)) expectedWhite.insert(s);
    }
    EXPECT_EQ(pixelsOf(img, QColor(255, 255, 255)), expectedWhite);
}

TEST(ThemedButton, DisabledButtonStaysLitWhileCursorIsOver) {
    Fixture f("Start");
    moveMouseTo(f.button, QPoint(20, 10));
    f.button->setEnabled(false);
    EXPECT_EQ(at(f.image(), 5, 5), QColor(242, 237, 228));
    QCursor::setPos(QPoint(0, 0));
    EXPECT_TRUE(waitFor([&] { return !f.button->isHovered(); }));
}

// The toolkit gives a disabled widget no mouse moves of its own; the button still lights.
TEST(ThemedButton, DisabledButtonLightensWhenTheCursorArrives) {
    Fixture f("Start");
    f.button->setEnabled(false);
    moveMouseTo(f.button, QPoint(20, 10));
    EXPECT_TRUE(f.button->isHovered());
    EXPECT_EQ(at(f.image(), 5, 5), QColor(242, 237, 228));
    QCursor::setPos(QPoint(0, 0));
    EXPECT_TRUE(waitFor([&] { return !f.button->isHovered(); }));
    EXPECT_EQ(at(f.image(), 5, 5), kFace);
}

TEST(ThemedButton, FocusShowsDottedFrame) {
    Fixture f;
    QApplication::setActiveWindow(f.window.get());
    f.button->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return f.button->hasFocus(); }));
    const QImage img = f.image();
    const int w = img.width(), h = img.height();
    // Single pixels two apart on rows 4 and h-5 and on columns 4 and w-5.
    const auto isDot = [&](int x, int y) {
        const bool onRow = (y == 4 || y == h - 5) && x >= 4 && x <= w - 5 && (x - 4) % 2 == 0;
        const bool onColumn = (x == 4 || x == w - 5) && y >= 4 && y <= h - 5 && (y - 4) % 2 == 0;
        return onRow || onColumn;
    };
    int dots = 0;
    for (int y = 2; y < h - 2; ++y) {
        for (int x = 2; x < w - 2; ++x) {
            dots += isDot(x, y);
            ASSERT_EQ(at(img, x, y), isDot(x, y) ? kFocus : kFace) << x << "," << y;
        }
    }
    EXPECT_GT(dots, w);

    f.button->clearFocus();
    EXPECT_EQ(at(f.image(), 4, 4), kFace);
}

// With visual styles the platform draws: the same picture as a plain push button, and a
// capture through drawInto agrees with what is on screen either way.
TEST(ThemedButton, VisualStylesLeaveDrawingToPlatform) {
    Fixture themed("&OK");
    QPushButton plain("&OK", themed.window.get());
    plain.setGeometry(themed.button->geometry());
    plain.setPalette(themed.button->palette());
    plain.setFont(themed.button->font());

    const QImage own = themed.image();
    vistrel::setVisualStylesActive(true);
    const QImage platform = themed.image();
    EXPECT_EQ(platform, plain.grab().toImage().convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(platform, own);

    for (bool styles : {true, false}) {
        vistrel::setVisualStylesActive(styles);
        QImage captured(themed.button->size(), QImage::Format_RGB32);
        captured.fill(themed.window->palette().color(QPalette::Window));
        QPainter p(&captured);
        themed.button->drawInto(p);
        p.end();
        EXPECT_EQ(captured, themed.image()) << "styles " << styles;
    }
    vistrel::setVisualStylesActive(false);
}

TEST(VisualStyles, DetectionIsOffWithoutDesktopTheme) {
    EXPECT_FALSE(vistrel::detectVisualStyles());  // offscreen: Qt's own fallback style
}
