#include "camera/FrameStore.h"

#include <new>

namespace vistrel {

// value-initialised arrays: every buffer starts zero-filled, so an early paint shows black.
FrameStore::FrameStore() : pixels(new uint32_t[kPixelCount]()), engineBuffer(new uint8_t[kPixelBytes]()) {
    createPreviewBitmap();
}

bool FrameStore::createPreviewBitmap() {
    if (!previewBitmap) previewBitmap.reset(new (std::nothrow) uint8_t[kPreviewBytes]());
    return previewBitmap != nullptr;
}

}  // namespace vistrel
