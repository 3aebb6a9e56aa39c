/*
 * Builds the About box from its template in the current language, then animates it by covering it
 * with a picture of itself. The first show starts a timer if the screen's depth suits, and the
 * first tick freezes the box into background_ and raises the overlay. Each tick rebuilds working_
 * from background_, adds the light and draws the OK button on top, and the event filter paints the
 * result on the overlay. spot_ and tint_ carry position and colour from tick to tick, while
 * background_ has to stay unlit because every frame starts from it.
 */
#include "ui/AboutDialog.h"

#include "ui/UiText.h"

#include "app/LanguageTable.h"
#include "ui/LinkLabel.h"
#include "ui/ThemedButton.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vistrel {

namespace {

constexpr int kTemplateId = 100;
constexpr int kOk = 1;
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

std::vector<int> AboutDialog::makeKernel() {
    constexpr int n = kSpotSize;
    constexpr int centre = n / 2;
    std::vector<int> kernel(n * n, 0);
    for (int r = 0; r < centre; ++r) {
        // Brightness falls from 65 at the centre, trunc(30 * log10(150)), through 16 at r = 20 to
        // 0 at r = 29, so the light fades out before the edge of the square.
        const int value = int(std::trunc((centre - r) * std::log10(5.0 * (centre - r))));
        for (int a = 0; a <= 360; ++a) {
            const double angle = a * kRadiansPerDegree;
            // Truncation pulls each point towards the centre, and with r at most 29 both
            // coordinates stay within 1 to 59.
            const int x = centre - int(std::trunc(r * std::cos(angle)));
            const int y = centre - int(std::trunc(r * std::sin(angle)));
            if (x >= 0 && x < n && y >= 0 && y < n) kernel[x + n * y] = value;
        }
    }
    return kernel;
}

// The rebound tick reverses dy without adding gravity, which puts the spot back exactly where it
// was one tick earlier, so it retraces its fall and loses no height. With h = 400 the line is at
// 334: y0 goes 300, 325, 351, then 325, 300 and so on up to 0.
void AboutDialog::Spot::move(int w, int h) {
    // The spot may stand up to 3 pixels beyond a side edge for one tick; lightSpot clips that
    // part.
    if (x0 > w - kSpotSize || x0 < 0) dx = -dx;
    // The rebound line sits 6 pixels above the point where the square touches the bottom.
    if (y0 > h - kSpotSize - 6)
        dy = -dy;
    else
        ++dy;
    x0 += dx;
    y0 += dy;
}

void AboutDialog::Tint::advance() {
    for (size_t c = 0; c < coefficient.size(); ++c) {
        // Blue climbs from 0.5 in steps of about 0.07 and turns at 2.04 after 22 ticks. The next
        // step of equal size brings it back to 1.97, inside the range, so it cannot turn twice in
        // a row.
        coefficient[c] += step[c];
        // The coefficient may overshoot either end by one step before it turns.
        if (coefficient[c] >= 2.0 || coefficient[c] <= 0.0) step[c] = -step[c];
    }
}

void AboutDialog::lightSpot(const QImage& background, QImage& working, const std::vector<int>& kernel, const Spot& spot,
                            const Tint& tint) {
    const int w = background.width();
    const int h = background.height();
    if (working.size() != background.size() || kernel.size() < size_t(kSpotSize * kSpotSize)) return;
    // Both limits are needed: a kernel value of 65 at gain 0.5 lifts 240 to 272, which is cut to
    // 255, and a gain just below 0 could take a dark channel under 0.
    const auto lit = [](double gain, int old) { return std::clamp(int(std::trunc(gain + old)), 0, 255); };
    for (int j = std::max(spot.y0, 0); j < std::min(spot.y0 + kSpotSize, h); ++j) {
        const auto* src = reinterpret_cast<const QRgb*>(background.constScanLine(j));
        auto* dst = reinterpret_cast<QRgb*>(working.scanLine(j));
        const int* row = kernel.data() + kSpotSize * (j - spot.y0);
        for (int i = std::max(spot.x0, 0); i < std::min(spot.x0 + kSpotSize, w); ++i) {
            const int k = row[i - spot.x0];
            // Unlit pixels are not written at all, so `working` must already hold the background
            // when this is called.
            if (k == 0) continue;
            const QRgb old = src[i];
            dst[i] = qRgb(lit(k * tint.coefficient[2], qRed(old)), lit(k * tint.coefficient[1], qGreen(old)),
                          lit(k * tint.coefficient[0], qBlue(old)));
        }
    }
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent), builder_(this, kTemplateId), kernel_(makeKernel()) {
    versionLabel_ = new LinkLabel;
    builder_.replaceControl(kVersionLabel, versionLabel_);
    builder_.setControlText(kVersionLabel, QString::fromLatin1(kVersionText));
    versionLabel_->setUrl(QString::fromLatin1(kHomePage));

    // Language files write line breaks as CR LF; the text box wants plain line feeds.
    QString licence = uiText("License");
    // The pairs go first; replacing lone CRs first would turn each CR LF into two line feeds.
    licence.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (QPlainTextEdit* box = licenceBox()) {
        box->setPlainText(licence);
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->installEventFilter(this);
    }
    setWindowTitle(uiText("AboutDlg"));
    // The overlap can only be measured once the heading has its translated text.
    keepCreditsClear(translateStaticTexts());

    if (ThemedButton* ok = okButton()) connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("aboutOverlay"));
    // Clicks and hovering go through to the live controls underneath, the OK button above all.
    overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay_->setAttribute(Qt::WA_OpaquePaintEvent);
    overlay_->hide();
    overlay_->installEventFilter(this);

    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &AboutDialog::tick);
    connect(this, &QDialog::finished, &timer_, &QTimer::stop);
}

// The template's static texts are their own language keys. Returns the credits' heading.
QLabel* AboutDialog::translateStaticTexts() {
    QLabel* heading = nullptr;
    for (QLabel* l : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // The text is the key only until setText replaces it, so the heading has to be recognised
        // before its translation.
        const QByteArray key = l->text().toUtf8();
        if (l == versionLabel_ || key.isEmpty()) continue;
        if (key == "Based on:") heading = l;
        l->setText(uiText(key.constData()));
    }
    return heading;
}

// Credits are the labels that start right of the heading's left edge and no lower than one label
// height below its bottom. All move by the same distance, so they stay aligned: a heading at 10
// that needs 60 pixels plus a space of 4, with credits from 62, shifts them by 12.
void AboutDialog::keepCreditsClear(QLabel* headingLabel) {
    if (!headingLabel) return;
    const auto labels = findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const auto found = std::find(labels.begin(), labels.end(), headingLabel);
    if (found == labels.end()) return;
    const QRect heading = (*found)->geometry();
    QList<QLabel*> credits;
    int left = width();
    for (QLabel* l : labels) {
        const QRect r = l->geometry();
        if (l == *found || r.left() <= heading.left() || r.top() < heading.top() ||
            r.top() > heading.bottom() + r.height())
            continue;
        credits << l;
        left = std::min(left, r.left());
    }
    // The credits were placed just right of the heading for a narrower font than ours;
    // they give way rather than run into it.
    const int overlap =
        heading.left() + (*found)->sizeHint().width() + fontMetrics().horizontalAdvance(QLatin1Char(' ')) - left;
    if (overlap <= 0) return;
    for (QLabel* l : credits) l->move(l->x() + overlap, l->y());
}

ThemedButton* AboutDialog::okButton() const { return builder_.button(kOk); }

QPlainTextEdit* AboutDialog::licenceBox() const { return builder_.textBox(kLicenceBox); }

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored,
    // and must not count as the opening.
    if (event->spontaneous() || opened_) return;
    opened_ = true;
    const QScreen* s = screen();
    if (s != nullptr && animatesAtDepth(s->depth())) timer_.start();
}

void AboutDialog::captureBackground() {
    background_ = QImage(size(), QImage::Format_RGB32);
    background_.fill(palette().color(QPalette::Window));
    // The overlay is still hidden here and so stays out of the picture; showing it first would
    // draw it into its own background.
    render(&background_, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    working_ = QImage(size(), QImage::Format_RGB32);
    // Mouse events pass through the overlay, so an enabled box could be scrolled or selected in
    // unseen beneath the frozen picture. Disabling it after the rendering keeps the greyed look
    // out of that picture.
    if (QPlainTextEdit* box = licenceBox()) box->setEnabled(false);
    overlay_->setGeometry(rect());
    overlay_->raise();
    overlay_->show();
}

void AboutDialog::tick() {
    if (background_.isNull()) captureBackground();
    if (background_.isNull() || working_.isNull()) return;

    // Copying the whole picture wipes out the last tick's light. The single memcpy relies on both
    // images having the same size and format.
    std::memcpy(working_.bits(), background_.constBits(), size_t(background_.sizeInBytes()));
    lightSpot(background_, working_, kernel_, spot_, tint_);
    tint_.advance();

    // The OK button is drawn from life over its still surroundings, so that hover, press
    // and focus keep showing through the frozen picture.
    if (ThemedButton* ok = okButton()) {
        const QRect r = ok->geometry();
        QPainter p(&working_);
        // Putting the unlit background back first makes the light pass behind the button.
        p.drawImage(r.topLeft(), background_, r);
        p.translate(r.topLeft());
        p.setClipRect(QRect(QPoint(0, 0), r.size()));
        ok->drawInto(p);
    }
    overlay_->update();

    // Moving comes last, so the first frame shows the spot at its starting corner.
    spot_.move(background_.width(), background_.height());
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == overlay_ && event->type() == QEvent::Paint) {
        QPainter p(overlay_);
        p.drawImage(0, 0, working_);
        // Returning true ends the event here, so the overlay's own paint handler does not run.
        return true;
    }
    if (watched == licenceBox() && event->type() == QEvent::KeyPress) {
        // Enter belongs to the text box, as in an editor: it must not press OK.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace vistrel
