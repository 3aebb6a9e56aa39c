#include "app/Beep.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vistrel {

namespace {

constexpr unsigned kRate = 48000;
constexpr int kFadeSamples = 96;  // 2 ms ramps keep the tone free of clicks

// ALSA reports a missing sound card on stderr; the program is silent then by design.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void waitFor(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }

std::vector<int16_t> makeTone(int frequencyHz, size_t samples) {
    std::vector<int16_t> tone(samples);
    const double step = 2.0 * M_PI * frequencyHz / kRate;
    for (size_t i = 0; i < samples; ++i) {
        double gain = 0.5;
        if (i < kFadeSamples)
            gain *= double(i) / kFadeSamples;
        else if (samples - i < kFadeSamples)
            gain *= double(samples - i) / kFadeSamples;
        tone[i] = static_cast<int16_t>(std::lround(32767.0 * gain * std::sin(step * double(i))));
    }
    return tone;
}

// Plays the tone and returns after it, or at `deadline` when the device stalls while playing.
// An open that hangs in the device's plugin is not bounded here: the worker is abandoned then.
void playTone(int frequencyHz, int durationMs, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(durationMs);

    snd_lib_error_set_handler(quietAlsaErrors);
    snd_pcm_t* pcm = nullptr;
    if (frequencyHz <= 0 || snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        waitFor(end);
        return;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1, 50000) < 0) {
        snd_pcm_close(pcm);
        waitFor(end);
        return;
    }

    const size_t total = static_cast<size_t>(kRate) * static_cast<size_t>(durationMs) / 1000;
    const std::vector<int16_t> tone = makeTone(frequencyHz, total);
    size_t written = 0;
    while (written < total && Clock::now() < deadline) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm, tone.data() + written, total - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n == -EAGAIN) {
            snd_pcm_wait(pcm, 20);
        } else if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
            break;
        }
    }
    // Let the queued samples play out, without trusting a blocking drain.
    while (Clock::now() < deadline) {
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
    waitFor(std::min(end, deadline));
}

// One beep at a time. The state is never destroyed: an abandoned worker may still be in the
// device when the program ends.
struct BeepState {
    std::mutex mutex;
    std::condition_variable ended;
    bool playing = false;
    std::chrono::steady_clock::time_point giveUpAt;
};

BeepState& beepState() {
    static BeepState* state = new BeepState;
    return *state;
}

}  // namespace

void beep(int frequencyHz, int durationMs) {
    if (durationMs <= 0) return;
    BeepState& state = beepState();
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(durationMs + kBeepGiveUpMs);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // One still playing, or still hanging in the device after its time: a second would hang too.
        if (state.playing) return;
        state.playing = true;
        state.giveUpAt = giveUpAt;
    }
    std::thread([frequencyHz, durationMs, giveUpAt, &state] {
        playTone(frequencyHz, durationMs, giveUpAt);
        std::lock_guard<std::mutex> lock(state.mutex);
        state.playing = false;
        state.ended.notify_all();
    }).detach();
}

void waitForBeep() {
    BeepState& state = beepState();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.ended.wait_until(lock, state.giveUpAt, [&state] { return !state.playing; });
}

}  // namespace vistrel
