/*
 * Maps integer handles to encoder objects and passes each call on to the object behind its handle.
 * A handle starts with an empty slot, which the first start with acceptable arguments fills with
 * an XvidEncoder; until then encodeFrame, encodeAudio and end answer WrongState. All calls share
 * one table without a lock, so callers on several threads must take turns.
 */
#include "encoder/InternalEncoder.h"

#include "encoder/Encoder.h"
#include "encoder/XvidEncoder.h"

#include <map>
#include <memory>
#include <new>

namespace vistrel::InternalEncoder {

namespace {

// Handles are never reused within a run; a created handle has no encoder until its first start.
struct HandleTable {
    std::map<int, std::unique_ptr<Encoder>> encoders;
    int nextHandle = 0;
};

// Built on first use, so it is ready even for a call made during static initialisation.
HandleTable& table() {
    static HandleTable instance;
    return instance;
}

}  // namespace

int create(int* handle) {
    if (!handle) return BadParams;
    HandleTable& t = table();
    *handle = t.nextHandle++;
    t.encoders.emplace(*handle, nullptr);
    return Ok;
}

void initParams(EncoderParams* params) {
    if (!params) return;
    *params = EncoderParams{
        .width = 1,
        .height = 1,
        .frameRate = 30.0f,
        .quality = 1.0f,
        .codec = 0,
        .hasAudio = 0,
        .audioRate = 44100,
        .audioBits = 16,
        .audioChannels = 2,
        .audioFormat = 0,
    };
}

int start(int handle, const char* fileName, const EncoderParams* params) {
    if (!fileName || !params) return BadParams;
    auto it = table().encoders.find(handle);
    if (it == table().encoders.end()) return BadHandle;
    // The object stays in its slot after end or a failed start, and later starts reuse it.
    if (!it->second) {
        if (params->codec != 0) return BadParams;
        // The nothrow form turns a failed allocation into a null pointer, which becomes NoMemory
        // instead of an exception.
        it->second.reset(new (std::nothrow) XvidEncoder);
        if (!it->second) return NoMemory;
    }
    return it->second->start(fileName, *params);
}

int encodeFrame(int handle, const VideoFrame* frame, int* frameSize, int* frameFlags) {
    if (!frame) return BadParams;
    auto it = table().encoders.find(handle);
    if (it == table().encoders.end()) return BadHandle;
    if (!it->second) return WrongState;
    return it->second->encodeFrame(frame, frameSize, frameFlags);
}

int encodeAudio(int handle, const void* samples, int32_t byteCount, int32_t* totalAudioBytes) {
    auto it = table().encoders.find(handle);
    if (it == table().encoders.end()) return BadHandle;
    if (!it->second) return WrongState;
    return it->second->encodeAudio(samples, byteCount, totalAudioBytes);
}

int end(int handle, int* totalBytes) {
    auto it = table().encoders.find(handle);
    if (it == table().encoders.end()) return BadHandle;
    if (!it->second) return WrongState;
    return it->second->end(totalBytes);
}

int destroy(int handle) {
    // Destroying the encoder finalises a file still being written.
    table().encoders.erase(handle);
    // Erasing an unknown handle removes nothing, so a second destroy is also Ok.
    return Ok;
}

}  // namespace vistrel::InternalEncoder
