#pragma once

#include "encoder/EncoderParams.h"
#include "encoder/EncoderResult.h"
#include "encoder/VideoFrame.h"

namespace vistrel::InternalEncoder {

// Handle-based MPEG-4 AVI encoding. Every call returns an EncoderResult (initParams excepted).
int create(int* handle);
void initParams(EncoderParams* params);
int start(int handle, const char* fileName, const EncoderParams* params);
int encodeFrame(int handle, const VideoFrame* frame, int* frameSize, int* frameFlags);
int end(int handle, int* totalBytes);
int destroy(int handle);

}  // namespace vistrel::InternalEncoder
