/*
 * Keeps the webcam in step with the user's wish, settings_.webcam, while sink_->published() tells
 * whether it is really offered. Publishing offers the sink first and starts the feeder only on
 * success; withdrawing stops the feeder first. A one-second timer notices a lost server, retries
 * while wish and fact differ, and refreshes the status field with the reader count.
 */
#include "ui/WebcamShare.h"

#include "app/AppSettings.h"
#include "app/LanguageTable.h"
#include "camera/CameraConnection.h"
#include "camera/FrameStore.h"
#include "capture/CaptureEngine.h"
#include "capture/WebcamSink.h"
#include "capture/WebcamSinkFeeder.h"
#include "ui/UiText.h"

#include <QAction>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

#include <cstring>
#include <vector>

namespace vistrel {

namespace {

constexpr int kRetrySeconds = 5;  // a missing PipeWire server is looked for again this often
constexpr PictureSize kCardSize{640, 360};

// The still shown while no camera is connected: the words "No camera" in the current language,
// white on dark grey, as 0x00RRGGBB words.
std::vector<uint8_t> renderCard() {
    QImage card(kCardSize.width, kCardSize.height, QImage::Format_RGB32);
    card.fill(QColor(0x20, 0x20, 0x20));
    QPainter painter(&card);
    QFont font = painter.font();
    // An eighth of the height: 360 / 8 = 45 pixels.
    font.setPixelSize(kCardSize.height / 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Menu texts may carry an & as shortcut marker, which drawText() would paint as a character
    // here.
    painter.drawText(card.rect(), Qt::AlignCenter, uiText("No camera").remove(QLatin1Char('&')));
    painter.end();
    std::vector<uint8_t> words(static_cast<size_t>(kCardSize.width) * kCardSize.height * 4);
    // Copied row by row, so the buffer is packed at 640 * 4 = 2560 bytes a row whatever the
    // image's own stride.
    for (int y = 0; y < kCardSize.height; ++y)
        std::memcpy(words.data() + static_cast<size_t>(y) * kCardSize.width * 4, card.constScanLine(y),
                    static_cast<size_t>(kCardSize.width) * 4);
    return words;
}

// A stored size that comes out empty falls back to the sink's default.
PictureSize webcamSize(const AppSettings& settings) {
    const PictureSize asked = PictureSize{settings.webcam_width, settings.webcam_height}.evenOrEmpty();
    return asked.empty() ? WebcamSink::kDefaultSize : asked;
}

}  // namespace

WebcamShare::WebcamShare(AppSettings& settings, FrameStore& store, CaptureEngine& engine, CameraConnection& connection,
                         QStatusBar* statusBar, QAction* menuItem)
    : settings_(settings),
      engine_(engine),
      connection_(connection),
      sink_(std::make_unique<WebcamSink>()),
      menuItem_(menuItem) {
    WebcamSinkFeeder::Source source;
    // Both callbacks read the state when called, so a new connection or codec needs no new feeder.
    source.connected = [this] { return connection_.connected(); };
    source.bottomUp = [this] { return usesExternalCodec(loadShared(settings_.codec_type)); };
    feeder_ = std::make_unique<WebcamSinkFeeder>(store, *sink_, source);
    // Every recording feeds the webcam too; a webcam that is not shared ignores its frames.
    engine_.setFrameSink(sink_.get(), true);
    status_ = new QLabel(statusBar);
    statusBar->addPermanentWidget(status_);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { onTimer(); });
    timer_->start(1000);
    if (menuItem_) menuItem_->setCheckable(true);
    // Needs status_ to exist, and gives the sink its card before the first publish.
    applyTexts();
    if (settings_.webcam != 0) setShared(true);
    showStatus();
}

WebcamShare::~WebcamShare() {
    // The feeder holds a reference to the sink, so it stops before the sink is withdrawn.
    feeder_->stop();
    sink_->withdraw();
}

bool WebcamShare::shared() const { return settings_.webcam != 0; }

int WebcamShare::readers() const { return sink_->readers(); }

void WebcamShare::setShared(bool shared) {
    // Stored even if publishing then fails, so that the timer keeps trying.
    settings_.webcam = shared ? 1 : 0;
    if (menuItem_) menuItem_->setChecked(shared);
    if (shared) {
        publish();
    } else {
        feeder_->stop();
        sink_->withdraw();
        problem_.clear();
    }
    showStatus();
}

void WebcamShare::publish() {
    WebcamSink::Options options;
    options.size = webcamSize(settings_);
    options.fps = CaptureEngine::effectiveFps(loadShared(settings_.codec_fps));
    if (connection_.connected()) options.cameraName = connection_.lastCamera().name();
    // On failure problem_ keeps the reason for the tooltip, and the feeder is not started.
    if (!sink_->publish(options, problem_)) {
        secondsToRetry_ = kRetrySeconds;
        return;
    }
    problem_.clear();
    feeder_->start(options.fps);
}

void WebcamShare::applyTexts() {
    sink_->setCard(renderCard(), kCardSize);
    showStatus();
}

QString WebcamShare::statusText() const { return status_->text(); }

void WebcamShare::showStatus() {
    QString text;
    if (shared() && sink_->published())
        text = uiText("Webcam shared") + QStringLiteral(": %1 ").arg(sink_->readers()) + uiText("reading");
    else if (shared())
        text = uiText("Webcam: no PipeWire server");
    status_->setText(text);
    status_->setToolTip(toQString(problem_));
    status_->setVisible(!text.isEmpty());
}

// A server that went away takes the node with it: it is published again once a server answers.
void WebcamShare::onTimer() {
    // An empty problem_ means this loss has not been handled yet; the text set below keeps later
    // ticks out of this branch.
    if (shared() && sink_->lost() && problem_.empty()) {
        feeder_->stop();
        sink_->withdraw();
        problem_ = "the PipeWire server went away";
        // Makes the countdown below due in this same tick, as --0 gives -1.
        secondsToRetry_ = 0;
    }
    // After a failed try the count starts at 5, so the fifth tick tries again. While the webcam is
    // published or not wanted, the count stands still.
    if (shared() && !sink_->published() && --secondsToRetry_ <= 0) publish();
    showStatus();
}

}  // namespace vistrel
