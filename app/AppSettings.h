#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

class ProfileStore;

// The external codec's compression options in their stored 44-byte form: eleven
// little-endian 32-bit words, in the order of the fields below (the stored order of an
// old profile, which must keep reading back the same). The two block slots mean nothing
// outside one run, so they are kept as plain numbers (written as zero); the blocks they
// stand for are owned here as real buffers.
struct CompressorOptions {
    static constexpr int kStoredSize = 44;

    uint32_t streamType = 0;   // four-character stream type ("vids")
    uint32_t codecFourcc = 0;  // the encoder's AVI handler code; 0: no compressor chosen yet
    uint32_t keyFrameEvery = 0;
    uint32_t quality = 0;
    uint32_t bytesPerSecond = 0;
    uint32_t flags = 0;       // which of the values above the user set
    uint32_t formatSlot = 0;  // non-zero only while a format block is owned
    uint32_t formatSize = 0;
    uint32_t parmsSlot = 0;  // non-zero only while a parameter block is owned
    uint32_t parmsSize = 0;
    uint32_t interleaveEvery = 0;

    std::vector<uint8_t> format;  // formatSize bytes when formatSlot is set
    std::vector<uint8_t> parms;   // parmsSize bytes when parmsSlot is set

    std::array<uint8_t, kStoredSize> toBytes() const;
    void fromBytes(const uint8_t* bytes, int count);  // fills the leading words only
    void setFormatBlock(std::vector<uint8_t> block);  // empty block clears slot and size
    void setParmsBlock(std::vector<uint8_t> block);
    void releaseBlocks();  // format block first, then the parameter block
    void clear();          // releases both blocks and zeroes all 44 bytes
};

// Process priority classes as stored in the profile.
enum PriorityClass : int32_t {
    kPriorityIdle = 64,
    kPriorityNormal = 32,
    kPriorityHigh = 128,
    kPriorityRealTime = 256,
};

// The file types a recording can be written as, as stored in the profile.
enum FileTypeChoice : int32_t {
    kFileTypeAvi = 0,
    kFileTypeMp4 = 1,
    kFileTypeMkv = 2,
};

// Every user option; each field bears the name of its profile key.
class AppSettings {
public:
    virtual ~AppSettings() = default;

    int32_t codec_fps = 24;
    int32_t codec_quality = 100;
    int32_t auto_aeaf = 0;
    int32_t aeaf_interval = 120;
    int32_t pause_before_capture = 0;
    int32_t pause_interval = 10;
    int32_t aeaf_on_start_capture = 1;
    int32_t stop_capture = 0;
    int32_t stop_capture_interval = 300;
    int32_t beep = 0;
    int32_t aeaf_after_zoom = 1;
    int32_t frame_size_stats = 1;
    int32_t frames_compensation = 0;
    int32_t mark_artificial_frames = 0;
    int32_t priority = kPriorityNormal;
    std::string output_folder;
    std::string file_format = "%Y-%M-%D %h-%m-%s";
    int32_t codec_type = 0;
    int32_t picture_size = kPictureSizeClassic;  // a PictureSizeChoice
    // The sound server's name of the capture source recorded beside the pictures; empty: none.
    std::string sound_source;
    // Non-zero: a camera that went away is looked for again, and a recording goes on when it returns.
    int32_t reconnect = 0;
    // The recording's file: AVI (as always), MP4 or Matroska (a FileTypeChoice), and for the two
    // latter their video encoder (a ContainerEncoder's index; see capture/ContainerEncoders).
    int32_t file_type = kFileTypeAvi;
    int32_t file_encoder = 0;
    // The viewfinder's large view and its aids (View menu); the window checks their ranges.
    int32_t large_viewfinder = 0;
    int32_t magnifier = 0;
    int32_t magnifier_scale = 1;  // 1: 1:1, 2: 2:1
    int32_t focus_peaking = 0;
    int32_t peaking_colour = 0;  // index into the window's colour choices
    int32_t peaking_sensitivity = 1;
    int32_t zebras = 0;
    int32_t zebra_level = 95;  // percent
    int32_t histogram = 0;
    int32_t grid = 0;
    int32_t focus_score = 0;
    // Non-zero: the camera is shared as the PipeWire webcam from the program's start, at this size.
    int32_t webcam = 0;
    int32_t webcam_width = 1280;
    int32_t webcam_height = 720;
    // Non-zero: a recording is a time-lapse, one frame every `timelapse_interval` seconds,
    // played at `codec_fps`.
    int32_t timelapse = 0;
    int32_t timelapse_interval = 10;
    // Non-zero: Start arms the motion trigger; each time the picture moves a file is written,
    // from `motion_pre_roll` seconds before the move to `motion_post_roll` seconds after it.
    int32_t motion_trigger = 0;
    int32_t motion_sensitivity = 50;  // 1 to 100
    int32_t motion_pre_roll = 2;
    int32_t motion_post_roll = 5;
    CompressorOptions compressorOptions;
    // A size given on the command line for this run; it wins over `picture_size` and is
    // never stored.
    PictureSize fixedPictureSize;

    void loadFromProfile(ProfileStore& profile);
    void saveToProfile(ProfileStore& profile);

    static std::string encodeHex(const uint8_t* bytes, int count);
    // Returns the number of bytes written, or -1 (nothing written) for odd or too long text.
    static int decodeHex(const std::string& text, uint8_t* target, int capacity);
};

// True when recordings go through the external codec. The one test of `codec_type` for the
// viewfinder's row order, the engine's path, the mark's corner and the settings dialog: only
// 1 means external, so a stray stored value records upright through the internal encoder.
inline bool usesExternalCodec(int32_t codecType) { return codecType == 1; }

// True when recordings are written as MP4 or Matroska; a stray stored value means AVI.
inline bool usesContainerFile(int32_t fileType) { return fileType == kFileTypeMp4 || fileType == kFileTypeMkv; }

// The integer settings that other threads read while the window runs (the viewfinder
// callback `codec_type` and `picture_size`, the display thread and the AE/AF timer `auto_aeaf` and
// `aeaf_interval`) are read and written through these two on every side, so that an edit
// in the settings dialog never races with those readers.
inline int32_t loadShared(const int32_t& field) {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(field)).load(std::memory_order_relaxed);
}
inline void storeShared(int32_t& field, int32_t value) {
    std::atomic_ref<int32_t>(field).store(value, std::memory_order_relaxed);
}

// True when a recording goes through FFmpeg (the external codec, or an MP4 or Matroska file):
// its pictures then lie bottom row first, as that path takes them.
inline bool recordsThroughFfmpeg(const AppSettings& settings) {
    return usesExternalCodec(loadShared(settings.codec_type)) || usesContainerFile(loadShared(settings.file_type));
}

// A text setting that names a file or folder, as it may be used: cut at its first control
// character (a NUL among them), which no path of ours may hold.
std::string pathSettingText(const std::string& text);

// Sets the priority of the whole process from a stored priority class (best effort).
void applyProcessPriority(int32_t priorityClass);

}  // namespace vistrel
