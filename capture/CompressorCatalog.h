#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVCodec;
struct AVCodecContext;

namespace vistrel {

struct CompressorOptions;

constexpr uint32_t fourCC(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// One compressor the chooser offers: an FFmpeg video encoder whose output an AVI file can
// hold, or full frames without compression (empty name).
struct CompressorEntry {
    std::string name;         // FFmpeg encoder name
    std::string description;  // its long name
    uint32_t fourcc = 0;      // the AVI handler code of its codec
};

// What the user picks in the chooser. A zero keyFrameEvery or bytesPerSecond and a negative
// quality mean "leave it to the encoder".
struct CompressorChoice {
    std::string encoder;  // empty: full frames
    uint32_t keyFrameEvery = 0;
    uint32_t bytesPerSecond = 0;
    int quality = -1;        // 0 (smallest) to 10000 (best)
    std::string optionText;  // the encoder's own options, "key=value:key=value"
};

// The FFmpeg side of the external codec: which encoders can write into AVI, how a stored
// options record names one, and opening an encoder with a record's settings.
//
// How the 44-byte record names an encoder: codecFourcc is the AVI handler code of the
// encoder's codec ("DIB " for full frames, which carry no blocks), the format block holds
// the encoder's FFmpeg name and the parameter block its option text (both without a
// terminating zero). A record without a format block names the default FFmpeg encoder of
// its handler code; one without a parameter block has no option text.
class CompressorCatalog {
public:
    static constexpr uint32_t kStreamVideo = fourCC("vids");
    static constexpr uint32_t kFullFrames = fourCC("DIB ");
    // Option flags of the record: key frame interval and data rate chosen, record confirmed.
    static constexpr uint32_t kFlagDataRate = 0x2;
    static constexpr uint32_t kFlagKeyFrames = 0x4;
    static constexpr uint32_t kFlagValid = 0x8;
    static constexpr uint32_t kQualityDefault = 0xFFFFFFFFu;
    static constexpr int kQualityBest = 10000;
    // The rate at which encoders are tried when no recording rate is at hand (listing them,
    // showing a stored record).
    static constexpr int kProbeRate = 24;

    // True when this FFmpeg build can write AVI files.
    static bool aviAvailable();

    // Full frames first, then every video encoder of this machine that opens at 320 x 240
    // and writes into AVI, by name. Worked out once per run.
    static const std::vector<CompressorEntry>& entries();

    // The compressor that a record names. False when it names none (codecFourcc 0) or one
    // that this machine lacks or that AVI cannot hold.
    static bool resolve(const CompressorOptions& options, CompressorEntry* entry);

    // The choice a record holds (for the chooser to start from).
    static CompressorChoice choiceOf(const CompressorOptions& options);
    // Stores a confirmed choice in the record; full frames leave no blocks behind.
    static void store(const CompressorChoice& choice, CompressorOptions& options);

    // Opens the named encoder for width x height at `rate` frames per second with the
    // record's key frame, data rate, quality and option text. Null, with a reason in
    // `error`, when the encoder is unknown or refuses the settings.
    static AVCodecContext* openEncoder(const CompressorOptions& options, int width, int height, int rate,
                                       std::string* error);
    // True when the record names full frames, or an encoder that opens with its settings at
    // `rate` frames per second and encodes a test picture of width x height. Some encoders
    // take only certain rates (MPEG-1 and MPEG-2 video among them).
    static bool usable(const CompressorOptions& options, int width, int height, int rate, std::string* error);
    // The same test for a choice that is not stored yet.
    static bool check(const CompressorChoice& choice, int width, int height, int rate, std::string* error);

    // The option that names the sound's encoder on the external path ("audio=libmp3lame"); the
    // picture encoder never sees it. Without it the sound is stored as 16-bit PCM.
    static constexpr const char* kSoundEncoderOption = "audio";
    // The sound encoder a record's option text names, or "".
    static std::string soundEncoderOf(const CompressorOptions& options);

    // The pixel format an encoder is fed: 32-bit BGR when it takes it, else 4:2:0, else
    // what FFmpeg finds closest.
    static int inputFormat(const AVCodec* codec);
};

}  // namespace vistrel
