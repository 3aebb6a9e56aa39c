/*
 * Holds two constant tables, one of file types and one of video encoders, and answers lookups on
 * them. The encoder side builds up in steps: installed() asks FFmpeg for one row's software
 * encoder, offered() keeps the rows that pass and fit the file type, and effective() settles a
 * stored choice against that list. Encoders are passed around as indexes into all(), so row order
 * is part of the contract.
 */
#include "capture/ContainerEncoders.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>

namespace vistrel::ContainerEncoders {

namespace {

std::string lowered(std::string text) {
    // tolower is undefined for negative values, which a plain char above 127 can be; hence the
    // cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

const std::vector<FileTypeEntry>& fileTypes() {
    // Built once and never changed, so callers such as ContainerWriter can keep references to its
    // rows.
    static const std::vector<FileTypeEntry> table = {
        {kFileTypeAvi, "avi", ".avi", "FileType_Avi", "AVI", "AVI", "", ""},
        {kFileTypeMp4, "mp4", ".mp4", "FileType_Mp4", "MP4", "MP4", "mp4", "aac"},
        {kFileTypeMkv, "mkv", ".mkv", "FileType_Mkv", "Matroska", "MKV", "matroska", "libopus"},
    };
    return table;
}

const FileTypeEntry& fileType(int32_t choice) {
    for (const FileTypeEntry& entry : fileTypes())
        if (entry.choice == choice) return entry;
    // Relies on AVI being the first row.
    return fileTypes().front();
}

const FileTypeEntry* fileTypeByKey(const std::string& key) {
    const std::string word = lowered(key);
    for (const FileTypeEntry& entry : fileTypes())
        if (word == entry.key || word == entry.extension) return &entry;
    return nullptr;
}

const FileTypeEntry* fileTypeOfName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    const size_t slash = fileName.rfind('/');
    // A dot before the last slash belongs to a folder: "clips.mp4/take" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    return fileTypeByKey(fileName.substr(dot));
}

// clang-format off
const std::vector<ContainerEncoder>& all() {
    // Moving a row changes what a stored file_encoder index means, and which encoder effective()
    // falls back to.
    static const std::vector<ContainerEncoder> table = {
        {"h264", "VideoEncoder_H264", "H.264", "libx264", "h264_vaapi", "crf", {34, 31, 28, 25, 23, 20, 18}, "preset", "veryfast", true, false},
        {"hevc", "VideoEncoder_Hevc", "HEVC", "libx265", "", "crf", {36, 33, 30, 28, 26, 23, 21}, "preset", "ultrafast", true, false},
        {"av1", "VideoEncoder_Av1", "AV1", "libsvtav1", "", "crf", {52, 46, 40, 35, 30, 26, 22}, "preset", "12", true, false},
        {"camera", "VideoEncoder_Camera", "the camera's own pictures", "mjpeg", "", "qscale", {12, 10, 8, 6, 4, 3, 2}, "", "", false, true},
    };
    return table;
}
// clang-format on

bool installed(int index, std::string* why) {
    if (index < 0 || index >= int(all().size())) {
        if (why) *why = "no such encoder";
        return false;
    }
    const ContainerEncoder& entry = all()[size_t(index)];
    // Only the software encoder counts, since ContainerWriter falls back to it when the hardware
    // one does not open.
    if (avcodec_find_encoder_by_name(entry.software) == nullptr) {
        if (why) *why = std::string("this FFmpeg has no ") + entry.software + " encoder";
        return false;
    }
    return true;
}

std::vector<int> offered(int32_t fileType) {
    std::vector<int> list;
    if (!usesContainerFile(fileType)) return list;
    for (int i = 0; i < int(all().size()); ++i) {
        const ContainerEncoder& entry = all()[size_t(i)];
        if ((fileType == kFileTypeMkv || entry.mp4) && installed(i, nullptr)) list.push_back(i);
    }
    return list;
}

int effective(int32_t fileType, int32_t fileEncoder) {
    const std::vector<int> list = offered(fileType);
    if (list.empty()) return -1;
    // For example, a stored 3 (camera) with MP4 is not offered, so the result is 0 when libx264 is
    // installed.
    return std::find(list.begin(), list.end(), fileEncoder) != list.end() ? fileEncoder : list.front();
}

bool recordsCameraJpegs(const AppSettings& settings) {
    const int index = effective(settings.file_type, settings.file_encoder);
    return index >= 0 && all()[size_t(index)].cameraJpegs;
}

int byKey(const std::string& key) {
    const std::string word = lowered(key);
    for (int i = 0; i < int(all().size()); ++i) {
        const ContainerEncoder& entry = all()[size_t(i)];
        // The check for a hardware name keeps an empty key from matching a row that has none.
        if (word == entry.key || word == entry.software || (*entry.hardware && word == entry.hardware)) return i;
    }
    return -1;
}

}  // namespace vistrel::ContainerEncoders
