#include "sound/SoundCapture.h"

#include <pulse/simple.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/SoundSourceList.h"

namespace vistrel {

namespace {

// The rates a recording keeps; a source at any other rate is resampled by the server.
int recordingRate(int sourceRate) { return sourceRate == 44100 ? 44100 : 48000; }
int recordingChannels(int sourceChannels) { return sourceChannels >= 2 ? 2 : 1; }

}  // namespace

SoundCapture::~SoundCapture() { close(); }

bool SoundCapture::open(const std::string& source, std::string& error) {
    close();
    SoundSourceInfo info;
    if (!findSoundSource(source, info, error)) return false;
    sampleRate_ = recordingRate(info.sampleRate);
    channels_ = recordingChannels(info.channels);
    sourceName_ = info.name;

    const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(sampleRate_), uint8_t(channels_)};
    const uint32_t blockBytes = uint32_t(sampleRate_ / (1000 / kBlockMs) * channels_ * 2);
    // Small fragments: the recording's clock follows the samples' arrival closely.
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), blockBytes};
    int code = 0;
    pa_simple* stream = pa_simple_new(nullptr, "Vistrel", PA_STREAM_RECORD, info.name.c_str(), "Recording",
                                      &sampleFormat, nullptr, &attr, &code);
    if (!stream) {
        error = kSoundSourceNotOpened;
        return false;
    }
    stream_ = stream;

    ringFrames_ = size_t(sampleRate_) * kRingSeconds;
    ring_.assign(ringFrames_ * size_t(channels_), 0);
    readFrame_ = filledFrames_ = 0;
    stop_.store(false);
    lost_.store(false);
    level_.store(0);
    thread_ = std::thread(&SoundCapture::captureLoop, this);
    return true;
}

void SoundCapture::close() {
    if (thread_.joinable()) {
        stop_.store(true);
        thread_.join();
    }
    if (stream_) {
        pa_simple_free(static_cast<pa_simple*>(stream_));
        stream_ = nullptr;
    }
    level_.store(0);
}

void SoundCapture::captureLoop() {
    const size_t blockFrames = size_t(sampleRate_) * kBlockMs / 1000;
    std::vector<int16_t> block(blockFrames * size_t(channels_));
    auto* stream = static_cast<pa_simple*>(stream_);
    while (!stop_.load()) {
        int code = 0;
        if (pa_simple_read(stream, block.data(), block.size() * 2, &code) < 0) {
            lost_.store(true);
            level_.store(0);
            return;
        }
        int peak = 0;
        for (int16_t s : block) peak = std::max(peak, std::abs(int(s)));
        level_.store(peak * 100 / 32768);
        store(block.data(), blockFrames);
    }
}

// A full ring drops its oldest frames: nobody is taking them.
void SoundCapture::store(const int16_t* samples, size_t frames) {
    std::lock_guard<std::mutex> lock(ringMutex_);
    const size_t ch = size_t(channels_);
    for (size_t i = 0; i < frames; ++i) {
        const size_t at = (readFrame_ + filledFrames_) % ringFrames_;
        std::memcpy(&ring_[at * ch], samples + i * ch, ch * sizeof(int16_t));
        if (filledFrames_ < ringFrames_)
            ++filledFrames_;
        else
            readFrame_ = (readFrame_ + 1) % ringFrames_;
    }
}

size_t SoundCapture::take(int16_t* out, size_t maxFrames) {
    std::lock_guard<std::mutex> lock(ringMutex_);
    const size_t ch = size_t(channels_);
    const size_t frames = std::min(maxFrames, filledFrames_);
    for (size_t done = 0; done < frames;) {
        const size_t run = std::min(frames - done, ringFrames_ - readFrame_);
        std::memcpy(out + done * ch, &ring_[readFrame_ * ch], run * ch * sizeof(int16_t));
        readFrame_ = (readFrame_ + run) % ringFrames_;
        done += run;
    }
    filledFrames_ -= frames;
    return frames;
}

void SoundCapture::discard() {
    std::lock_guard<std::mutex> lock(ringMutex_);
    readFrame_ = filledFrames_ = 0;
}

}  // namespace vistrel
