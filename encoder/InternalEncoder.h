#pragma once

#include "encoder/EncoderParams.h"
#include "encoder/EncoderResult.h"
#include "encoder/VideoFrame.h"

#include <cstdint>

namespace vistrel::InternalEncoder {

// The largest picture side the MPEG-4 stream can state: its header holds 13 bits a side, and
// the encoders want even sides. start() refuses larger pictures.
inline constexpr int kLargestSide = 8190;
inline bool takesPictureSize(int width, int height) { return width <= kLargestSide && height <= kLargestSide; }

// Handle-based MPEG-4 AVI encoding. Every call returns an EncoderResult (initParams excepted).
int create(int* handle);
void initParams(EncoderParams* params);
int start(int handle, const char* fileName, const EncoderParams* params);
int encodeFrame(int handle, const VideoFrame* frame, int* frameSize, int* frameFlags);
// One chunk of interleaved PCM for a file started with hasAudio 1; nothing when audio is off.
int encodeAudio(int handle, const void* samples, int32_t byteCount, int32_t* totalAudioBytes);
int end(int handle, int* totalBytes);
int destroy(int handle);

}  // namespace vistrel::InternalEncoder
