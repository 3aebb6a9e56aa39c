#pragma once

#include "app/Version.h"
#include "ui/DialogBuilder.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

class QLabel;

#include <array>
#include <vector>

class QPlainTextEdit;
class QWidget;

namespace vistrel {

class LinkLabel;
class ThemedButton;

// The About box: icon, version line (a link to the home page), notice, credits and the
// licence text of the current language. On displays that store 32 bits per pixel a soft,
// colour-cycling light bounces like a ball over a still picture of the box taken at the
// first tick, while the OK button keeps being drawn from life.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    static constexpr const char* kVersionText = vistrel::kVersionText;
    static constexpr const char* kHomePage = "https://vistrel.org";
    static constexpr int kVersionLabel = 1034;
    static constexpr int kLicenceBox = 1018;
    static constexpr int kTickMs = 25;
    static constexpr int kSpotSize = 60;

    // The spot's brightness: kSpotSize x kSpotSize values, index x + kSpotSize * y.
    // Rings of growing radius are laid one over the other, so each later ring overwrites
    // the truncated points it shares with the earlier ones.
    static std::vector<int> makeKernel();

    // Top-left corner and velocity of the spot: a steady sideways drift between the side
    // edges, gravity downwards and a rebound near the bottom.
    struct Spot {
        int x0 = 0;
        int y0 = 0;
        int dx = 3;
        int dy = 0;
        // One tick in a client area of w x h pixels; the turns are decided on the old position.
        void move(int w, int h);
    };

    // Per-channel gain of the light, blue, green, red. Each wanders between 0 and 2 at its own
    // rate, turning once it has reached either end.
    struct Tint {
        std::array<double, 3> coefficient{0.5, 0.5, 0.5};
        std::array<double, 3> step{0.0699999988079071, 0.05, 0.030000001192092896};
        void advance();
    };

    // Writes background plus light into `working` for the spot's square; pixels of the
    // square outside the picture are left out. Both images are Format_RGB32 of one size.
    static void lightSpot(const QImage& background, QImage& working, const std::vector<int>& kernel, const Spot& spot,
                          const Tint& tint);

    // Whether a screen of this depth gets the animation: 32 bits per pixel, which a 24-bit
    // X11 visual also stores.
    static bool animatesAtDepth(int screenDepth) { return screenDepth == 32 || screenDepth == 24; }

    bool animating() const { return timer_.isActive(); }
    int tickInterval() const { return timer_.interval(); }
    // The picture shown over the box since the first tick (null before it).
    const QImage& frame() const { return working_; }
    const Spot& spot() const { return spot_; }
    const Tint& tint() const { return tint_; }
    const std::vector<int>& kernel() const { return kernel_; }

    LinkLabel* versionLabel() const { return versionLabel_; }
    ThemedButton* okButton() const;
    QPlainTextEdit* licenceBox() const;
    // The widget that shows frame() over the box.
    QWidget* overlay() const { return overlay_; }

public slots:
    // One animation step.
    void tick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* translateStaticTexts();
    void keepCreditsClear(QLabel* heading);
    void captureBackground();

    DialogBuilder builder_;
    LinkLabel* versionLabel_ = nullptr;
    QWidget* overlay_ = nullptr;
    QTimer timer_;
    bool opened_ = false;

    std::vector<int> kernel_;
    QImage background_;
    QImage working_;
    Spot spot_;
    Tint tint_;
};

}  // namespace vistrel
