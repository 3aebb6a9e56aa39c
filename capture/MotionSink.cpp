/*
 * Runs each frame through the movement detector and switches between two states, armed and
 * recording, kept in `fileOpen_`. While armed, write() puts still frames into the pre-roll ring; a
 * moving one makes startEvent() open a file and replay the ring through encode(), after which
 * write() encodes the moving frame itself and those that follow. closeEvent() goes back to armed,
 * whereas fail() stores an error that makes later writes return false at once. begin() sizes the
 * buffers, so it has to come before the first write().
 */
#include "capture/MotionSink.h"

#include <algorithm>
#include <cstring>

#include "app/LanguageTable.h"
#include "encoder/EncoderResult.h"
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"
#include "encoder/VideoFrame.h"

namespace vistrel {

namespace {

constexpr const char* kStartError = "Encoder Error while starting encoding";
constexpr const char* kWriteError = "Encoder Error while writing frame";
constexpr const char* kEndError = "Encoder Error while ending encoding";

}  // namespace

MotionSink::MotionSink(Options options, std::function<std::string()> nextFile,
                       std::function<void(const std::string& file)> closed)
    : options_(options),
      nextFile_(std::move(nextFile)),
      closed_(std::move(closed)),
      detector_(options.sensitivity, 1) {}

MotionSink::~MotionSink() {
    if (fileOpen_) closeEvent();
}

bool MotionSink::begin(PictureSize size, int fps, bool bottomUp) {
    size_ = size;
    fps_ = std::max(fps, 1);
    bottomUp_ = bottomUp;
    // How much each part of the picture usually changes is learnt over the first two seconds
    // before a move can count.
    detector_ = MotionDetector(options_.sensitivity, 2 * fps_);
    preRoll_.reset(std::max(options_.preRollSeconds, 0) * fps_, size);
    const size_t bytes = static_cast<size_t>(size.width) * size.height * 4;
    if (bottomUp_) upright_.assign(bytes, 0);
    replay_.assign(bytes, 0);
    eventRunning_.store(false);
    return true;
}

const uint8_t* MotionSink::upright(const uint8_t* pixels) {
    if (!bottomUp_) return pixels;
    const size_t rowBytes = static_cast<size_t>(size_.width) * 4;
    for (int y = 0; y < size_.height; ++y)
        std::memcpy(upright_.data() + rowBytes * y, pixels + rowBytes * (size_.height - 1 - y), rowBytes);
    return upright_.data();
}

bool MotionSink::write(const SinkFrame& frame) {
    if (error_.load()) return false;
    const uint8_t* pixels = upright(frame.pixels);
    // The detector is fed in both states, so it goes on following the picture while an event is
    // being written.
    const bool moving = detector_.feed(pixels, size_);
    if (!fileOpen_) {
        if (!moving) return preRoll_.add(pixels) || fail(kWriteError);
        if (!startEvent()) return false;
    }
    if (!encode(pixels)) return false;
    stillFrames_ = moving ? 0 : stillFrames_ + 1;
    // At 30 frames per second and a post-roll of 5 seconds, the 150th still frame in a row is
    // encoded and then closes the file; a moving frame before that starts the count again.
    if (stillFrames_ >= options_.postRollSeconds * fps_) return closeEvent();
    return true;
}

// The event's file, with the pre-roll pictures ahead of the moving one.
bool MotionSink::startEvent() {
    file_ = nextFile_();
    if (file_.empty()) return fail(kStartError);
    if (InternalEncoder::create(&handle_) != Ok) return fail("Encoder Error while creating encoder");
    EncoderParams params{};
    InternalEncoder::initParams(&params);
    params.width = size_.width;
    params.height = size_.height;
    params.frameRate = static_cast<float>(fps_);
    // Steps 0 to 6 become about 0.01 to 1.01; step 4 gives about 0.677.
    params.quality = static_cast<float>(options_.quality) * 0.16666667f + 0.01f;
    params.codec = 0;
    params.hasAudio = 0;
    if (InternalEncoder::start(handle_, file_.c_str(), &params) != Ok) {
        // fail() releases the encoder only while `fileOpen_` is set, which it is not yet, so the
        // handle is destroyed here.
        InternalEncoder::destroy(handle_);
        return fail(kStartError);
    }
    fileOpen_ = true;
    eventFrames_ = 0;
    stillFrames_ = 0;
    eventRunning_.store(true);
    // The frame that set off the event was never added to the ring, so write() can encode it after
    // this loop without doubling it.
    for (int i = 0; i < preRoll_.count(); ++i) {
        if (!preRoll_.picture(i, replay_.data())) return fail(kWriteError);
        if (!encode(replay_.data())) return false;
    }
    // These pictures are in the file now; left in the ring, they would be replayed into the next
    // event's file as well.
    preRoll_.clear();
    return true;
}

bool MotionSink::encode(const uint8_t* pixels) {
    const VideoFrame frame{size_.width, size_.height, 4, BGRA, pixels};
    int bytes = 0;
    int flags = 0;
    if (InternalEncoder::encodeFrame(handle_, &frame, &bytes, &flags) != Ok) return fail(kWriteError);
    ++eventFrames_;
    return true;
}

bool MotionSink::closeEvent() {
    int totalBytes = 0;
    const bool ended = InternalEncoder::end(handle_, &totalBytes) == Ok;
    InternalEncoder::destroy(handle_);
    // Cleared before fail() can run below, which would otherwise end and destroy the same handle a
    // second time.
    fileOpen_ = false;
    eventRunning_.store(false);
    if (!ended) return fail(kEndError);
    eventsClosed_.fetch_add(1);
    if (closed_) closed_(file_);
    return true;
}

// Only the pointer is stored, so `key` has to outlive the sink, as the string literals passed here
// do.
bool MotionSink::fail(const char* key) {
    if (fileOpen_) {
        // What is on disk stays: the file is closed as far as it got.
        fileOpen_ = false;
        int totalBytes = 0;
        InternalEncoder::end(handle_, &totalBytes);
        InternalEncoder::destroy(handle_);
        eventRunning_.store(false);
    }
    error_.store(key);
    return false;
}

void MotionSink::end() {
    if (fileOpen_) closeEvent();
}

std::string MotionSink::statusNote() const { return statusText(eventRunning_.load(), eventsClosed_.load()); }

std::string MotionSink::statusText(bool eventRunning, int eventsClosed) {
    return LanguageTable::lookup(eventRunning ? "Recording (motion)" : "Armed") + ", " + std::to_string(eventsClosed) +
           " " + LanguageTable::lookup("events");
}

}  // namespace vistrel
