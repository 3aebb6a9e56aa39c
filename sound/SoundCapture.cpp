/*
 * Records sound from a PulseAudio source into a ring buffer that another thread empties with take.
 * open starts the server's main loop thread and returns; callbacks there look up the source,
 * connect a stream, size the ring in started and fill it through store. waitUntilOpen blocks until
 * started or fail has settled the attempt. ringMutex_ guards the ring and stateMutex_ the outcome,
 * while level, rate and channels are atomics.
 */
#include "sound/SoundCapture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sound/SoundSourceList.h"

namespace vistrel {

namespace {

// The rates a recording keeps; a source at any other rate is resampled by the server.
int recordingRate(int sourceRate) { return sourceRate == 44100 ? 44100 : 48000; }
// Mono stays mono; a source with more than two channels, say six, is mixed down to two by the
// server.
int recordingChannels(int sourceChannels) { return sourceChannels >= 2 ? 2 : 1; }

}  // namespace

// The connection to the server; its callbacks run on the main loop's thread.
struct SoundCapture::Server {
    SoundCapture& owner;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Also the sign that a source was found: onSourceInfo opens a stream only while this is null.
    pa_stream* stream = nullptr;
    std::string source;  // the requested name, "default" resolved

    explicit Server(SoundCapture& capture) : owner(capture) {}

    static void onContextState(pa_context* context, void* data) {
        auto* server = static_cast<Server*>(data);
        switch (pa_context_get_state(context)) {
            case PA_CONTEXT_READY:
                server->findSource();
                break;
            // Covers a server that was never reached and one that goes away later; fail tells the
            // two apart.
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                server->owner.fail(kNoSoundServer);
                break;
            default:
                break;
        }
    }

    void findSource() {
        if (source == "default") {
            // Unref gives up only this reference to the request; the callback still comes.
            pa_operation_unref(pa_context_get_server_info(context, onServerInfo, this));
            return;
        }
        pa_operation_unref(pa_context_get_source_info_by_name(context, source.c_str(), onSourceInfo, this));
    }

    static void onServerInfo(pa_context* context, const pa_server_info* info, void* data) {
        auto* server = static_cast<Server*>(data);
        if (!info || !info->default_source_name) return server->owner.fail(kSoundSourceNotFound);
        // Copied, because the server's info is gone once this callback returns and record needs
        // the name later.
        server->source = info->default_source_name;
        pa_operation_unref(pa_context_get_source_info_by_name(context, server->source.c_str(), onSourceInfo, server));
    }

    // Called with eol 0 for a match, then with eol above 0 at the end of the list, or with eol
    // below 0 on an error. An end without a stream means nothing was opened; if record has already
    // failed, fail keeps that first reason.
    static void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* server = static_cast<Server*>(data);
        if (eol < 0 || (eol > 0 && !server->stream)) return server->owner.fail(kSoundSourceNotFound);
        if (info && !server->stream) server->record(*info);
    }

    // The stream stays on this source (no move to another when it goes) and hands over small
    // fragments, so that the recording's clock follows the samples' arrival closely.
    void record(const pa_source_info& info) {
        const int rate = recordingRate(int(info.sample_spec.rate));
        const int channels = recordingChannels(int(info.sample_spec.channels));
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, uint32_t(rate), uint8_t(channels)};
        stream = pa_stream_new(context, "Recording", &sampleFormat, nullptr);
        if (!stream) return owner.fail(kSoundSourceNotOpened);
        // Both callbacks are set before connecting, so no change of state is missed.
        pa_stream_set_state_callback(stream, onStreamState, this);
        pa_stream_set_read_callback(stream, onRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        // Bytes in one block. Dividing first keeps it a whole number of frames: if kBlockMs were
        // 20, 48000 Hz stereo would give 48000 / 50 * 2 * 2 = 3840.
        attr.fragsize = uint32_t(rate / (1000 / kBlockMs) * channels * 2);
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(stream, source.c_str(), &attr, flags) < 0) owner.fail(kSoundSourceNotOpened);
    }

    static void onStreamState(pa_stream* stream, void* data) {
        auto* server = static_cast<Server*>(data);
        switch (pa_stream_get_state(stream)) {
            case PA_STREAM_READY: {
                const pa_sample_spec* opened = pa_stream_get_sample_spec(stream);
                server->owner.started(int(opened->rate), int(opened->channels));
                break;
            }
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                server->owner.fail(kSoundSourceNotOpened);
                break;
            default:
                break;
        }
    }

    static void onRead(pa_stream* stream, size_t, void* data) {
        auto* server = static_cast<Server*>(data);
        const void* bytes = nullptr;
        size_t size = 0;
        // Peek does not consume, so each fragment must be dropped before the next peek. Size 0
        // means the buffer is empty, and then nothing may be dropped.
        while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &bytes, &size) == 0 && size > 0) {
            const size_t frames = size / (size_t(server->owner.channels()) * sizeof(int16_t));
            if (bytes)
                server->owner.store(static_cast<const int16_t*>(bytes), frames);
            else  // a hole in the source's sound
                server->owner.storeSilence(frames);
            pa_stream_drop(stream);
        }
    }
};

SoundCapture::~SoundCapture() { close(); }

// True means only that the attempt is under way: even a refused connection returns true and leaves
// its reason for waitUntilOpen. False means the loop or the context could not be created.
bool SoundCapture::open(const std::string& source, std::string& error) {
    close();
    requested_ = source;
    problem_.store(nullptr);
    lost_.store(false);
    level_.store(-1);
    settled_ = false;
    server_ = new Server(*this);
    server_->source = source;
    server_->loop = pa_threaded_mainloop_new();
    if (server_->loop) server_->context = pa_context_new(pa_threaded_mainloop_get_api(server_->loop), "Vistrel");
    if (!server_->context) {
        close();
        error = kNoSoundServer;
        return false;
    }
    pa_context_set_state_callback(server_->context, Server::onContextState, server_);
    // The lock holds back the new thread's callbacks until connecting and starting are both done.
    pa_threaded_mainloop_lock(server_->loop);
    // A recording program must not start a sound server the desktop does not run.
    const bool connecting = pa_context_connect(server_->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
                            pa_threaded_mainloop_start(server_->loop) >= 0;
    pa_threaded_mainloop_unlock(server_->loop);
    if (!connecting) fail(kNoSoundServer);
    return true;
}

void SoundCapture::close() {
    if (!server_) return;
    if (pa_threaded_mainloop* loop = server_->loop) {
        // Joins the loop's thread, so the rest needs no lock. The callbacks are removed before
        // disconnecting, which would otherwise report a lost source.
        pa_threaded_mainloop_stop(loop);
        if (server_->stream) {
            pa_stream_set_state_callback(server_->stream, nullptr, nullptr);
            pa_stream_set_read_callback(server_->stream, nullptr, nullptr);
            pa_stream_disconnect(server_->stream);
            pa_stream_unref(server_->stream);
        }
        if (server_->context) {
            pa_context_set_state_callback(server_->context, nullptr, nullptr);
            pa_context_disconnect(server_->context);
            pa_context_unref(server_->context);
        }
        pa_threaded_mainloop_free(loop);
    }
    delete server_;
    server_ = nullptr;
    level_.store(-1);
}

bool SoundCapture::waitUntilOpen(std::chrono::milliseconds timeout, std::string& error) {
    bool settled;
    {
        std::unique_lock<std::mutex> lock(stateMutex_);
        // The lock ends with this block because fail takes the same mutex.
        settled = stateChanged_.wait_for(lock, timeout, [this] { return settled_; });
    }
    if (!settled) fail(kNoSoundServer);  // a server that does not answer is none
    if (const char* key = problem_.load()) {
        error = key;
        return false;
    }
    return true;
}

// Before the stream ran: opening failed. After: the source went away.
void SoundCapture::fail(const char* key) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (settled_ && !problem_.load()) {
        lost_.store(true);
        level_.store(0);
    } else if (!settled_) {
        problem_.store(key);
        settled_ = true;
    }
    stateChanged_.notify_all();
}

// The ring, rate and channels are set before settled_, so whoever waitUntilOpen wakes finds them
// ready.
void SoundCapture::started(int rate, int channels) {
    {
        std::lock_guard<std::mutex> ring(ringMutex_);
        ringFrames_ = size_t(rate) * kRingSeconds;
        ring_.assign(ringFrames_ * size_t(channels), 0);
        readFrame_ = filledFrames_ = 0;
    }
    sampleRate_.store(rate);
    channels_.store(channels);
    level_.store(0);
    std::lock_guard<std::mutex> lock(stateMutex_);
    settled_ = true;
    stateChanged_.notify_all();
}

// A full ring drops its oldest frames: nobody is taking them.
void SoundCapture::store(const int16_t* samples, size_t frames) {
    const size_t ch = size_t(channels_.load());
    int peak = 0;
    for (size_t i = 0; i < frames * ch; ++i) peak = std::max(peak, std::abs(int(samples[i])));
    // Full scale is 100: a peak of 16384 gives 50, and -32768 gives 100 because abs works on int.
    level_.store(peak * 100 / 32768);
    std::lock_guard<std::mutex> lock(ringMutex_);
    for (size_t i = 0; i < frames; ++i) {
        // The first free frame, or the oldest when full. With 5 frames, reading at 3 and 4 filled,
        // it is 7 % 5 = 2.
        const size_t at = (readFrame_ + filledFrames_) % ringFrames_;
        std::memcpy(&ring_[at * ch], samples + i * ch, ch * sizeof(int16_t));
        if (filledFrames_ < ringFrames_)
            ++filledFrames_;
        else
            readFrame_ = (readFrame_ + 1) % ringFrames_;
    }
}

// Goes through store so that a hole keeps its length in time and the level falls to 0.
void SoundCapture::storeSilence(size_t frames) {
    const std::vector<int16_t> silence(frames * size_t(channels_.load()), 0);
    store(silence.data(), frames);
}

// Never waits for sound: returns what is there, up to maxFrames, and `out` needs room for
// maxFrames times the channels.
size_t SoundCapture::take(int16_t* out, size_t maxFrames) {
    std::lock_guard<std::mutex> lock(ringMutex_);
    if (ringFrames_ == 0) return 0;
    const size_t ch = size_t(channels_.load());
    const size_t frames = std::min(maxFrames, filledFrames_);
    for (size_t done = 0; done < frames;) {
        // Copies up to the ring's end, then from its start: 5 frames from position 8 of 10 go as 2
        // and 3.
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
