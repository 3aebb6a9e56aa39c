/*
 * Answers the driver's library calls from tables a test fills in beforehand, so a failure, a busy
 * spell or a missing widget can be played without a camera. The result queues give one entry per
 * call and then succeed, while the plain result fields repeat the same answer until changed.
 * Opens, closes, previews, widget writes and event looks go into one log in call order, failed
 * attempts included; widget reads, listing, storage and node checks leave no trace there. One
 * mutex covers tables and log, because a test may change them while the driver calls in from
 * another thread.
 */
#pragma once

#include <gphoto2/gphoto2-port-result.h>
#include <gphoto2/gphoto2-result.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/sdk/gphoto/GphotoCalls.h"

namespace vistrel::test {

// Plays tables of libgphoto2 results to the driver and logs what it was asked, in order.
class FakeGphotoCalls : public GphotoCalls {
public:
    // Tests also assign the fields below directly, without this lock. That is only sound while no
    // other thread is calling in; otherwise use the setters.
    std::mutex mutex;
    std::vector<DetectedCamera> detected;
    int autodetectResult = GP_OK;
    std::map<std::string, ModelAbilities> models;
    std::deque<int> openResults;                          // then GP_OK
    std::map<std::string, WidgetInfo> widgets;            // the camera's widgets
    std::map<std::string, int> readFailures;              // widget -> result of every read
    std::map<std::string, std::deque<int>> writeResults;  // widget -> results, then GP_OK
    std::vector<StorageInfo> volumes;
    int storageResult = GP_OK;
    std::deque<int> previewResults;  // then GP_OK
    std::string previewMime = "image/jpeg";
    std::vector<uint8_t> previewBytes;
    std::vector<uint8_t> handedOut;  // what the last preview returned
    int noisyEvents = 0;             // camera events before a quiet spell
    bool nodePresent = true;
    std::vector<std::string> log;  // "open", "preview", "write zoom=3", "event", "close reachable"
    // Atomic so that a test can poll it without the mutex. Failed previews count too.
    std::atomic<int> previews{0};
    std::atomic<int> sleeps{0};

    void setWidget(const std::string& name, WidgetInfo info) {
        std::lock_guard lock(mutex);
        widgets[name] = std::move(info);
    }
    void setPreview(std::vector<uint8_t> bytes, std::string mime = "image/jpeg") {
        std::lock_guard lock(mutex);
        previewBytes = std::move(bytes);
        previewMime = std::move(mime);
    }
    // Appends to what is still queued, so two calls play one after the other: 2 failures and then
    // 3 give five failing previews before success returns.
    void failPreviews(int result, int times) {
        std::lock_guard lock(mutex);
        previewResults.insert(previewResults.end(), times, result);
    }
    void setNodePresent(bool present) {
        std::lock_guard lock(mutex);
        nodePresent = present;
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return log;
    }
    // Log lines other than pictures and event looks.
    std::vector<std::string> writes() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind("write ", 0) == 0) out.push_back(line.substr(6));
        return out;
    }

    int autodetect(std::vector<DetectedCamera>& found) override {
        std::lock_guard lock(mutex);
        found = detected;
        return autodetectResult;
    }
    int abilities(const std::string& model, ModelAbilities& out) override {
        std::lock_guard lock(mutex);
        auto it = models.find(model);
        if (it == models.end()) return GP_ERROR_MODEL_NOT_FOUND;
        out = it->second;
        return GP_OK;
    }
    int open(const std::string&, const std::string&, GphotoCamera& camera) override {
        std::lock_guard lock(mutex);
        log.push_back("open");
        // The handle is 0 after a failed open and 1 after a good one, so a driver that goes by the
        // handle sees the same outcome as one that goes by the result.
        int result = pop(openResults);
        camera = result < GP_OK ? 0 : 1;
        return result;
    }
    void close(GphotoCamera, bool reachable) override {
        std::lock_guard lock(mutex);
        log.push_back(reachable ? "close reachable" : "close lost");
    }
    int capturePreview(GphotoCamera, PreviewPicture& picture) override {
        // Slept before taking the lock, so setters and log readers are not held up meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a camera's pace, not a spin
        std::lock_guard lock(mutex);
        ++previews;
        log.push_back("preview");
        int result = pop(previewResults);
        if (result < GP_OK) return result;
        // Like libgphoto2's CameraFile, the picture stays valid until the next preview, even
        // when a test sets another one meanwhile.
        handedOut = previewBytes;
        picture.mimeType = previewMime;
        picture.data = handedOut.empty() ? nullptr : handedOut.data();
        picture.size = handedOut.size();
        return GP_OK;
    }
    int readWidget(GphotoCamera, const std::string& name, WidgetInfo& info) override {
        std::lock_guard lock(mutex);
        // Looked up before the widget table, so a read can be made to fail even for a widget the
        // camera does not have.
        if (auto failure = readFailures.find(name); failure != readFailures.end()) return failure->second;
        auto it = widgets.find(name);
        if (it == widgets.end()) return GP_ERROR_BAD_PARAMETERS;
        info = it->second;
        return GP_OK;
    }
    int writeWidget(GphotoCamera, const std::string& name, const WidgetValue& value) override {
        std::lock_guard lock(mutex);
        auto it = widgets.find(name);
        if (it == widgets.end()) return GP_ERROR_BAD_PARAMETERS;
        // A radio widget is logged by its choice text, other kinds by their number, as in
        // "zoom=Tele" and "zoom=4".
        std::string shown = it->second.kind == WidgetKind::Radio ? value.text : formatNumber(value.number);
        log.push_back("write " + name + "=" + shown);
        // The attempt is already logged when its result is taken, so two busy answers and a
        // success leave three lines. A name with no queue gets an empty one here, which means
        // GP_OK.
        return pop(writeResults[name]);
    }
    int storage(GphotoCamera, std::vector<StorageInfo>& out) override {
        std::lock_guard lock(mutex);
        out = volumes;
        return storageResult;
    }
    int waitForEvent(GphotoCamera, int, bool& quiet) override {
        std::lock_guard lock(mutex);
        log.push_back("event");
        // With noisyEvents at 3, three looks report activity and the fourth is quiet.
        quiet = noisyEvents <= 0;
        if (noisyEvents > 0) --noisyEvents;
        return GP_OK;
    }
    bool deviceNodePresent(const std::string&) override {
        std::lock_guard lock(mutex);
        return nodePresent;
    }
    // The requested time is ignored, which keeps retry and settling tests short. It takes no lock,
    // hence the atomic counter.
    void sleepMilliseconds(int) override {
        ++sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    // The caller must hold the mutex.
    static int pop(std::deque<int>& results) {
        if (results.empty()) return GP_OK;
        int result = results.front();
        results.pop_front();
        return result;
    }
    static std::string formatNumber(double number) {
        // "%g" drops trailing zeros, so 4.0 becomes "4" and expected log lines can be written as
        // whole numbers.
        char text[32];
        std::snprintf(text, sizeof text, "%g", number);
        return text;
    }
};

}  // namespace vistrel::test
