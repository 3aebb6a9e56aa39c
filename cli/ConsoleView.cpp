/*
 * Shows progress, status texts and messages on a text stream and keeps the outcome for the exit
 * code. Progress and messages meet in writeLine(), where one mutex guards the stream and the
 * shown-progress flag; the same mutex guards the status texts. The failure code and the
 * lost-camera flag are atomics, so they are set and read without that mutex.
 */
#include "cli/ConsoleView.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "app/AppSettings.h"
#include "app/Beep.h"
#include "cli/ExitCode.h"
#include "cli/StopSignal.h"

namespace vistrel::cli {

ConsoleView::ConsoleView(const AppSettings& settings, StopSignal& stop, std::FILE* out)
    : settings_(settings), stop_(stop), out_(out), terminal_(::isatty(::fileno(out)) != 0) {}

void ConsoleView::writeLine(const std::string& text, bool progress) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_ && progress) {
        // Back to the line's start, the new text, then erase what a longer earlier line left.
        // Without a newline the next progress overwrites this one; in a file or pipe each progress
        // is a line of its own.
        std::fprintf(out_, "\r%s\033[K", text.c_str());
        progressShown_ = true;
    } else {
        if (progressShown_) std::fputc('\n', out_);  // keep the last progress line on screen
        progressShown_ = false;
        std::fprintf(out_, "%s\n", text.c_str());
    }
    // stdio may hold back text that has no newline, so progress would show late.
    std::fflush(out_);
}

void ConsoleView::printLine(const std::string& text) { writeLine(text, false); }

void ConsoleView::showProgress(int64_t elapsedSeconds, int32_t frames, double kilobitsPerSecond) {
    // 3725 seconds print as 1:02:05. statusText() locks mutex_ and lets go before writeLine()
    // locks it again; holding it across both would deadlock.
    char line[160];
    std::snprintf(line, sizeof line, "%d:%.2d:%.2d  %d frames  %.1f kbit/s  %s",
                  static_cast<int>(elapsedSeconds / 3600), static_cast<int>((elapsedSeconds / 60) % 60),
                  static_cast<int>(elapsedSeconds % 60), frames, kilobitsPerSecond,
                  statusText(StatusPart::Viewfinder).c_str());
    writeLine(line, true);
}

std::string ConsoleView::statusText(StatusPart part) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_[static_cast<size_t>(part)];
}

void ConsoleView::setStatusText(StatusPart part, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_[static_cast<size_t>(part)] = text;
}

void ConsoleView::showMessage(const std::string& text, const std::string&, MessageIcon icon) {
    // The engine's recording errors carry the error icon; the camera error report has none.
    const bool recordingError = icon == MessageIcon::Error;
    std::string subject;
    if (recordingError) {
        const std::string file = recordingFile_ ? recordingFile_() : std::string();
        subject = file.empty() ? "recording" : "recording \"" + file + "\"";
    } else {
        subject = "camera \"" + camera_.name() + "\"";
    }
    int none = 0;
    // The first failure decides the code: the exchange succeeds only while it is still 0.
    failureCode_.compare_exchange_strong(none, recordingError ? kExitFileError : kExitCameraError);
    // One line: a text's further lines (a path and the system's reason) follow after ": ".
    std::string line = text;
    for (size_t at; (at = line.find('\n')) != std::string::npos;) line.replace(at, 1, ": ");
    printLine("vistrel: " + subject + ": " + line);
}

void ConsoleView::requestDisconnect(DisconnectReason reason) {
    if (reason != DisconnectReason::CameraGone) return;
    // Set before the poke, so that a countdown woken by it finds the flag.
    cameraGone_.store(true);
    stop_.poke();
}

bool ConsoleView::runCountdown() {
    // Like the countdown dialog: a negative count is no pause at all.
    for (int remaining = std::max(0, settings_.pause_interval); remaining > 0; --remaining) {
        writeLine("Recording starts in " + std::to_string(remaining) + " s", true);
        const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        for (auto now = std::chrono::steady_clock::now(); now < next; now = std::chrono::steady_clock::now()) {
            // A wait can end early, so the loop goes on until the second is over. The cast drops
            // fractions: 0.4 ms left would become a zero wait and spin, hence the extra
            // millisecond.
            if (stop_.wait(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) +
                           std::chrono::milliseconds(1)))
                return false;
            if (cameraGone_.load()) return false;
        }
    }
    if (settings_.beep != 0) beep(900, 200);
    return true;
}

}  // namespace vistrel::cli
