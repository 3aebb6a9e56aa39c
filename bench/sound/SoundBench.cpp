// What the sound path costs beside the pictures: 48 kHz stereo from a card 100 ppm off the tick
// clock, handed over in 10 ms blocks, kept in step by the sound track and written as "01wb"
// chunks into an AVI file, for a simulated recording of the given length at 30 fps. Prints the
// CPU time spent and its share of one core over the recording's length.
//
//   vistrel_sound_bench [recording seconds, default 600]

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "avi/AviWriter.h"
#include "capture/SoundTrack.h"
#include "tests/support/TempFolder.h"

using namespace vistrel;

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    constexpr int kRate = 48000, kChannels = 2, kFps = 30;
    constexpr double kPpm = 100;
    const TempFolder folder;
    const std::string path = folder.path() + "/sound.avi";
    AviWriter* writer = AviWriter::open(path.c_str());
    if (!writer) return 1;
    writer->setVideo(320, 240, kFps, "xvid");
    writer->setAudio(kChannels, kRate, 16, 1);

    std::vector<int16_t> tone(size_t(kRate) * kChannels);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t((i * 37) & 0x3fff);
    int64_t delivered = 0, handedOver = 0;
    const SoundTrack::Take take = [&](int16_t* out, size_t max) {
        size_t n = 0;
        for (; n < max && handedOver < delivered; ++n, ++handedOver) {
            const size_t at = size_t(handedOver % kRate) * kChannels;
            out[2 * n] = tone[at];
            out[2 * n + 1] = tone[at + 1];
        }
        return n;
    };

    SoundTrack track(kRate, kChannels, kFps);
    const std::clock_t start = std::clock();
    const int32_t frames = seconds * kFps;
    for (int32_t n = 1; n <= frames; ++n) {
        const int64_t block = kRate / 100;
        delivered = int64_t(double(n) / kFps * kRate * (1 + kPpm * 1e-6)) / block * block;
        const std::vector<int16_t>& chunk = track.advance(n, n, take, false);
        if (!chunk.empty()) writer->writeAudio(chunk.data(), int32_t(chunk.size() * 2));
    }
    const std::vector<int16_t>& last = track.finish(frames, take);
    if (!last.empty()) writer->writeAudio(last.data(), int32_t(last.size() * 2));
    const double cpu = double(std::clock() - start) / CLOCKS_PER_SEC;
    writer->close();

    std::printf("sound path: %d s of 48 kHz stereo at 30 fps, %.3f s CPU = %.3f%% of one core\n", seconds, cpu,
                100.0 * cpu / seconds);
    std::printf("frames written %lld (want %lld), corrected %lld, silence %lld\n",
                static_cast<long long>(track.framesWritten()), static_cast<long long>(int64_t(frames) * kRate / kFps),
                static_cast<long long>(track.framesCorrected()), static_cast<long long>(track.silenceFrames()));
    return 0;
}
