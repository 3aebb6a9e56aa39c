/*
 * Moves the user's options between memory and the profile. Integer options go through one key
 * table that loading and saving share; text options and the codec's compression record are handled
 * one by one. The record travels as hex text of its 44 bytes, and its two variable-length blocks
 * as hex texts under keys of their own. Loading takes the record first and the blocks after it,
 * because setting a block overwrites the slot and size words just read. Saving ends by giving the
 * blocks up, so it belongs at the end of a run.
 */
#include "app/AppSettings.h"

#include "app/ByteOrder.h"
#include "app/ProfileStore.h"

#include <algorithm>
#include <cstring>

namespace vistrel {

namespace {

// Any non-zero value marks an owned block; a real address has no meaning in the stored form.
constexpr uint32_t kBlockOwned = 1;

// A stored block text of n digit pairs gives a zero-filled block of n bytes, decoded only
// when the text is well formed.
std::vector<uint8_t> blockFromText(const std::string& text) {
    // Half the text length is both the block's size and the capacity passed on, so only an odd
    // length can make the decoding fail. "ABC" gives one zero byte; "A" gives an empty block, as 1
    // / 2 is 0.
    const size_t n = text.size() / 2;
    std::vector<uint8_t> block(n, 0);
    if (n > 0) AppSettings::decodeHex(text, block.data(), static_cast<int>(n));
    return block;
}

// The integer options by profile key, in the order they are read and written.
struct IntKey {
    const char* key;
    int32_t AppSettings::*member;
};
// An integer option that has no row here is neither loaded nor saved. Text options can't be
// listed, since the member pointer is typed int32_t.
constexpr IntKey kIntKeys[] = {
    {"auto_aeaf", &AppSettings::auto_aeaf},
    {"aeaf_interval", &AppSettings::aeaf_interval},
    {"codec_fps", &AppSettings::codec_fps},
    {"codec_quality", &AppSettings::codec_quality},
    {"pause_before_capture", &AppSettings::pause_before_capture},
    {"pause_interval", &AppSettings::pause_interval},
    {"stop_capture_interval", &AppSettings::stop_capture_interval},
    {"stop_capture", &AppSettings::stop_capture},
    {"beep", &AppSettings::beep},
    {"aeaf_on_start_capture", &AppSettings::aeaf_on_start_capture},
    {"aeaf_after_zoom", &AppSettings::aeaf_after_zoom},
    {"frame_size_stats", &AppSettings::frame_size_stats},
    {"frames_compensation", &AppSettings::frames_compensation},
    {"mark_artificial_frames", &AppSettings::mark_artificial_frames},
    {"priority", &AppSettings::priority},
    {"codec_type", &AppSettings::codec_type},
    {"picture_size", &AppSettings::picture_size},
    {"reconnect", &AppSettings::reconnect},
    {"file_type", &AppSettings::file_type},
    {"file_encoder", &AppSettings::file_encoder},
    {"large_viewfinder", &AppSettings::large_viewfinder},
    {"magnifier", &AppSettings::magnifier},
    {"magnifier_scale", &AppSettings::magnifier_scale},
    {"focus_peaking", &AppSettings::focus_peaking},
    {"peaking_colour", &AppSettings::peaking_colour},
    {"peaking_sensitivity", &AppSettings::peaking_sensitivity},
    {"zebras", &AppSettings::zebras},
    {"zebra_level", &AppSettings::zebra_level},
    {"histogram", &AppSettings::histogram},
    {"grid", &AppSettings::grid},
    {"focus_score", &AppSettings::focus_score},
    {"webcam", &AppSettings::webcam},
    {"webcam_width", &AppSettings::webcam_width},
    {"webcam_height", &AppSettings::webcam_height},
    {"timelapse", &AppSettings::timelapse},
    {"timelapse_interval", &AppSettings::timelapse_interval},
    {"motion_trigger", &AppSettings::motion_trigger},
    {"motion_sensitivity", &AppSettings::motion_sensitivity},
    {"motion_pre_roll", &AppSettings::motion_pre_roll},
    {"motion_post_roll", &AppSettings::motion_post_roll},
};

}  // namespace

std::array<uint8_t, CompressorOptions::kStoredSize> CompressorOptions::toBytes() const {
    std::array<uint8_t, kStoredSize> out{};
    // The order of this list is the stored format and must match the pointer list in fromBytes.
    // Word i lands at byte 4 * i, so bytesPerSecond, word 4, takes bytes 16 to 19.
    const uint32_t words[11] = {streamType,         codecFourcc, keyFrameEvery,     quality,   bytesPerSecond, flags,
                                0 /* formatSlot */, formatSize,  0 /* parmsSlot */, parmsSize, interleaveEvery};
    for (int i = 0; i < 11; ++i) writeLe32(out.data() + 4 * i, words[i]);
    return out;
}

void CompressorOptions::fromBytes(const uint8_t* bytes, int count) {
    if (!bytes || count <= 0) return;
    std::array<uint8_t, kStoredSize> all{};
    uint32_t* words[11] = {&streamType, &codecFourcc, &keyFrameEvery, &quality,   &bytesPerSecond, &flags,
                           &formatSlot, &formatSize,  &parmsSlot,     &parmsSize, &interleaveEvery};
    // The current values are laid down first so that a short input leaves the rest as it was. With
    // count = 6, streamType and the two low bytes of codecFourcc are replaced, and the other 38
    // bytes come back unchanged. Input beyond 44 bytes is ignored.
    for (int i = 0; i < 11; ++i) writeLe32(all.data() + 4 * i, *words[i]);
    std::memcpy(all.data(), bytes, static_cast<size_t>(std::min(count, kStoredSize)));
    for (int i = 0; i < 11; ++i) *words[i] = readLe32(all.data() + 4 * i);
}

void CompressorOptions::setFormatBlock(std::vector<uint8_t> block) {
    format = std::move(block);
    // The size is read from the member, since `block` has been moved from by now. Slot, size and
    // buffer change together here, which is what lets releaseBlocks and saveToProfile go by slot
    // and size.
    formatSize = static_cast<uint32_t>(format.size());
    formatSlot = format.empty() ? 0 : kBlockOwned;
}

void CompressorOptions::setParmsBlock(std::vector<uint8_t> block) {
    parms = std::move(block);
    parmsSize = static_cast<uint32_t>(parms.size());
    parmsSlot = parms.empty() ? 0 : kBlockOwned;
}

void CompressorOptions::releaseBlocks() {
    if (formatSlot != 0 && formatSize != 0) {
        // clear() alone keeps the vector's capacity; shrink_to_fit asks for the memory back as
        // well.
        format.clear();
        format.shrink_to_fit();
        formatSlot = 0;
        formatSize = 0;
    }
    if (parmsSlot != 0 && parmsSize != 0) {
        parms.clear();
        parms.shrink_to_fit();
        parmsSlot = 0;
        parmsSize = 0;
    }
}

void CompressorOptions::clear() {
    releaseBlocks();
    *this = CompressorOptions{};
}

void AppSettings::loadFromProfile(ProfileStore& profile) {
    // Fallbacks come from a fresh object, not from this one, so a key absent from the profile
    // returns to its default even when the settings are loaded over changed values.
    const AppSettings defaults;

    for (const IntKey& k : kIntKeys) this->*k.member = profile.getInt(k.key, defaults.*k.member);
    // Loading has an effect beyond this object: the whole process takes the stored priority at
    // once.
    applyProcessPriority(priority);

    // A hand-edited profile may hold a NUL or another control character in these two.
    output_folder = pathSettingText(profile.getString("output_folder", defaults.output_folder));
    file_format = pathSettingText(profile.getString("file_format", defaults.file_format));
    sound_source = pathSettingText(profile.getString("sound_source", defaults.sound_source));

    // Odd, empty or over-long options text: decodeHex writes nothing and the record keeps
    // what it holds (all zero on a fresh record).
    const std::string optionsText = profile.getString("avi_compessor_options", "");
    std::array<uint8_t, CompressorOptions::kStoredSize> optionBytes{};
    // The result is -1 for refused text and 0 for empty text, and both skip fromBytes. A shorter
    // well-formed text is accepted: 16 digits decode to 8 bytes and set just the first two words.
    const int decoded = decodeHex(optionsText, optionBytes.data(), CompressorOptions::kStoredSize);
    if (decoded > 0) compressorOptions.fromBytes(optionBytes.data(), decoded);

    // The stored pointer slots are meaningless; the blocks below decide them.
    compressorOptions.setParmsBlock(blockFromText(profile.getString("avi_compessor_params", "")));
    compressorOptions.setFormatBlock(blockFromText(profile.getString("avi_compessor_format", "")));
}

void AppSettings::saveToProfile(ProfileStore& profile) {
    for (const IntKey& k : kIntKeys) profile.setInt(k.key, this->*k.member);
    profile.setString("output_folder", output_folder);
    profile.setString("file_format", file_format);
    profile.setString("sound_source", sound_source);

    // The record is taken while the blocks are still owned, so its size words describe them; the
    // slot words go out as zero.
    const auto optionBytes = compressorOptions.toBytes();
    profile.setString("avi_compessor_options", encodeHex(optionBytes.data(), CompressorOptions::kStoredSize));

    // Only what the block really holds is written, whatever the size field claims.
    const CompressorOptions& o = compressorOptions;
    const auto blockText = [](uint32_t slot, uint32_t size, const std::vector<uint8_t>& block) {
        // The smaller of the claimed size and the real one bounds the read: a size of 100 over a
        // 40-byte buffer writes 80 digits. Without an owned block the text is empty, which
        // replaces what an earlier run stored under that key.
        const size_t bytes = std::min<size_t>(size, block.size());
        return slot != 0 && bytes != 0 ? encodeHex(block.data(), static_cast<int>(bytes)) : std::string();
    };
    profile.setString("avi_compessor_params", blockText(o.parmsSlot, o.parmsSize, o.parms));
    profile.setString("avi_compessor_format", blockText(o.formatSlot, o.formatSize, o.format));
    profile.sync();

    // From here on the object holds no blocks, and a second save would store empty block texts.
    compressorOptions.releaseBlocks();
}

std::string pathSettingText(const std::string& text) {
    const auto control = std::find_if(text.begin(), text.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20, cutting a folder name at its first accented letter.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
    return std::string(text.begin(), control);
}

std::string AppSettings::encodeHex(const uint8_t* bytes, int count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (!bytes || count <= 0) return text;
    text.resize(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        // The high half of the byte comes first: 0x4F gives '4', then 'F'.
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return text;
}

int AppSettings::decodeHex(const std::string& text, uint8_t* target, int capacity) {
    const size_t length = text.size();
    // Every check comes before the first write, so a refusal leaves the target untouched. For a
    // capacity of 44, 88 digits pass and 90 are refused. Empty text passes with a result of 0,
    // even with a null target.
    if (length % 2 != 0 || capacity < 0 || length / 2 > static_cast<size_t>(capacity)) return -1;
    if (length > 0 && !target) return -1;
    // Letters count from 'A' = 10; anything else is taken by its code as well, never rejected.
    auto value = [](unsigned char c) -> int { return c >= '0' && c <= '9' ? c - '0' : c - 55; };
    for (size_t i = 0; i < length / 2; ++i) {
        // "4F" gives 4 * 16 + 15 = 79. Characters that are no upper-case digits can push the sum
        // above 255 or below zero, and the mask below keeps its low eight bits.
        const int v =
            value(static_cast<unsigned char>(text[2 * i])) * 16 + value(static_cast<unsigned char>(text[2 * i + 1]));
        target[i] = static_cast<uint8_t>(static_cast<unsigned>(v) & 0xFFu);
    }
    return static_cast<int>(length / 2);
}

}  // namespace vistrel
