#include "ui/StatusTextCheck.h"

#include "app/LanguageTable.h"
#include "capture/CaptureEngine.h"
#include "capture/MotionSink.h"
#include "encoder/XvidInfo.h"
#include "ui/MainDialog.h"
#include "ui/WebcamShare.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

#include <cstdio>

namespace vistrel::StatusTextCheck {
namespace {

std::string text(const char* key) { return LanguageTable::lookup(key); }

// The reasons a recording has no sound or lost it, shown after its time and its summary.
constexpr const char* kSoundNotes[] = {"No sound server", "Sound source not found", "Sound source cannot be opened",
                                       "Sound source lost"};

// A day at 30 fps, at the largest camera size: the widest summary a recording gives.
std::string longestSummary() {
    char number[96];
    std::snprintf(number, sizeof number, "AVI: %d ", 2592000);
    std::string summary = number + text("frames");
    std::snprintf(number, sizeof number, " / ~%.1f ", 86400.0);
    summary += number + text("sec");
    return summary + " (8192 x 8192)";
}

std::string allCpuFeatures() {
    return text("CPU Features") + cpuFeatureNames(~0, [](CpuProbe) { return true; });
}

// Lets the status bar and then the window follow a new text, as the event loop does in a few
// rounds: the bar's layout first, the window's fixed size after it.
void settle() {
    for (int round = 0; round < 4; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
}

}  // namespace

std::vector<std::pair<StatusPart, std::string>> longestTexts() {
    std::vector<std::pair<StatusPart, std::string>> texts = {
        {StatusPart::Viewfinder, "VF: ~60.0 fps, 8192 x 8192 " + text("live view")},
        {StatusPart::Viewfinder, queryXvidInfo().build},
        {StatusPart::Activity, longestSummary()},
        {StatusPart::Activity, allCpuFeatures()},
        {StatusPart::Activity, "Vistrel Simulated Camera"},
        {StatusPart::Activity, text("Repairing a recording") + ": 2026-12-31 23-59-59 [9999].avi, 2047 / 2048 MB"},
        {StatusPart::Activity, text("Waiting for the camera to return") + ": 60 " + text("sec")},
        {StatusPart::Activity, text("The camera did not return")},
        {StatusPart::Activity, text("the camera stopped sending pictures")},
        {StatusPart::Activity, text("Recording repaired")},
        {StatusPart::Activity, text("Recording not repaired")},
    };
    // A day-long time-lapse at 30 fps of one frame a day; the motion trigger after a day of events.
    texts.push_back({StatusPart::Activity, CaptureEngine::timeLapseStatus(2592000, 30, 86400000)});
    for (const bool eventRunning : {false, true})
        texts.push_back({StatusPart::Activity, "23:59:59 - " + MotionSink::statusText(eventRunning, 99999)});
    for (const char* note : kSoundNotes) {
        texts.push_back({StatusPart::Activity, "23:59:59 - " + text(note)});
        texts.push_back({StatusPart::Activity, longestSummary() + " - " + text(note)});
    }
    return texts;
}

std::vector<DialogFinding> check(MainDialog& window) {
    std::vector<DialogFinding> findings;
    // The window's own width, before any status text asks for room.
    for (const StatusPart part : {StatusPart::Viewfinder, StatusPart::Activity}) window.setStatusText(part, {});
    settle();
    const int width = window.width();
    auto measure = [&](const QString& shown, QWidget* bar) {
        settle();
        for (DialogFinding& finding : DialogCheck::textFit(bar)) {
            finding.window = window.windowTitle();
            findings.push_back(finding);
        }
        if (window.width() > width)
            findings.push_back(
                {DialogFinding::Kind::TextCut, window.windowTitle(), QStringLiteral("the status bar \"%1\"").arg(shown),
                 QStringLiteral("it widens the window from %1 to %2 px").arg(width).arg(window.width())});
    };
    for (const auto& [part, shown] : longestTexts()) {
        window.setStatusText(part, shown);
        measure(QString::fromStdString(shown), window.statusBar());
    }
    // The webcam's line: many readers and a day of dropped frames. It may make the window taller,
    // never wider.
    if (WebcamShare* webcam = window.webcam()) {
        QLabel* label = webcam->statusLabel();
        QWidget* bar = label->parentWidget();
        const QString before = label->text();
        const bool shown = bar->isVisibleTo(&window);
        label->setText(WebcamShare::sharedText(99, 2592000));
        bar->setVisible(true);
        measure(label->text(), bar);
        label->setText(before);
        bar->setVisible(shown);
        settle();
    }
    return findings;
}

}  // namespace vistrel::StatusTextCheck
