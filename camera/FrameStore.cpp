#include "camera/FrameStore.h"

namespace vistrel {

// value-initialised arrays: every buffer starts zero-filled, so an early paint shows black.
FrameStore::FrameStore()
    : pixels(new uint32_t[kPixelCount]()), engineBuffer(new uint8_t[kPixelBytes]()),
      previewBitmap(new uint8_t[kPreviewBytes]()) {}

}  // namespace vistrel
