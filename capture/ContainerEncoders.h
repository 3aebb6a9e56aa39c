#pragma once

#include <string>
#include <vector>

#include "app/AppSettings.h"

namespace vistrel {

// What an MP4 or Matroska file is made of: the file types and the video encoders they offer,
// as data. The AVI file type keeps its own encoders (internal, or external by CompressorCatalog).
struct FileTypeEntry {
    FileTypeChoice choice;
    const char* key;        // as --container takes it
    const char* extension;  // with its dot
    const char* label;      // the dialog's text (a language key)
    const char* name;       // how messages name it
    const char* tag;        // how a recording's summary names it ("MP4: 90 frames / ~3.0 sec")
    const char* muxer;      // FFmpeg's muxer; "" for AVI (our own writer, or FFmpeg's "avi")
    const char* sound;      // the sound encoder; "" for 16-bit PCM
};

struct ContainerEncoder {
    const char* key;       // as --encoder takes it with an MP4 or Matroska file
    const char* label;     // the dialog's text (a language key)
    const char* name;      // how messages name it
    const char* software;  // FFmpeg's encoder
    const char* hardware;  // tried first where a VA-API device works; "" for none
    const char* qualityOption;
    // The constant-quality value for each of the dialog's quality steps 0 (smallest) to 6 (best).
    int qualityByStep[7];
    const char* speedOption;
    const char* speed;  // keeps 1024 x 680 at 30 fps within two cores
    bool mp4;           // an MP4 file can hold it (Matroska holds them all)
    bool cameraJpegs;   // the camera's own JPEGs copied; what is no camera picture is made a JPEG
};

namespace ContainerEncoders {

const std::vector<FileTypeEntry>& fileTypes();
// The entry of a stored file type; a stray value gives AVI's.
const FileTypeEntry& fileType(int32_t choice);
// By --container's word or a file name's extension (any case, with or without the dot); null
// when none is known.
const FileTypeEntry* fileTypeByKey(const std::string& key);
const FileTypeEntry* fileTypeOfName(const std::string& fileName);

const std::vector<ContainerEncoder>& all();
// The encoders a file type offers on this machine, in the dialog's order, as indexes into all().
std::vector<int> offered(int32_t fileType);
// The stored choice for a file type: itself when offered, else the first offered; -1 when none.
int effective(int32_t fileType, int32_t fileEncoder);
// By --encoder's word or FFmpeg name; -1 when none.
int byKey(const std::string& key);
// True when recordings with these settings take the camera's JPEGs as they come.
bool recordsCameraJpegs(const AppSettings& settings);
// Whether this FFmpeg has the encoder at `index`; else false with why.
bool installed(int index, std::string* why);

}  // namespace ContainerEncoders

}  // namespace vistrel
