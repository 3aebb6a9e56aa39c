#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/PictureSize.h"

namespace vistrel {

// The latest viewfinder picture, shared between the viewfinder callback, the display
// thread, the preview widget and the capture engine. `mutex` guards `pixels`,
// `frameCounter` and `previewBitmap`; `engineBuffer` belongs to the capture engine alone.
struct FrameStore {
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kPixelCount = kWidth * kHeight;            // 76,800
    static constexpr int kPixelBytes = kPixelCount * 4;             // 307,200
    static constexpr int kPreviewStride = kWidth * 3;               // 960
    static constexpr int kPreviewBytes = kPreviewStride * kHeight;  // 230,400

    FrameStore();

    // Makes the preview bitmap (zero-filled) unless it exists; false when memory for it
    // cannot be had. The constructor already tries, so only a window that must report the
    // failure needs to call it.
    bool createPreviewBitmap();

    std::mutex mutex;
    // 0x00RRGGBB words; top row first for the internal encoder, bottom row first otherwise.
    std::unique_ptr<uint32_t[]> pixels;
    std::unique_ptr<uint8_t[]> engineBuffer;  // kPixelBytes
    // 24-bit blue-green-red pixels, bottom row first, 960 bytes per row: the camera's bitmap bytes.
    std::unique_ptr<uint8_t[]> previewBitmap;
    uint64_t frameCounter = 0;  // written by the display thread only

    // The pictures at the recording's size when that is not 320 x 240, in the row order of
    // `pixels`, all under `mutex`. The viewfinder sizes the buffer when a picture of a new
    // size comes (at connect) and fills it from every picture; while `recordingSizeHeld` (from
    // a recording's Start to its end) the size stays whatever the camera sends. Empty: no
    // recording would use it.
    PictureSize recordingSize;
    std::vector<uint32_t> recordingPixels;
    bool recordingSizeHeld = false;
    // The size of the camera's last picture (under `mutex`); empty before the first one.
    PictureSize cameraSize;
    // When the last picture came from the camera (under `mutex`).
    std::chrono::steady_clock::time_point pictureTime;
    // That picture as the camera's own JPEG and the JPEG's size, under `mutex`; empty unless
    // the connection asked the camera for its JPEGs and it sent one with this picture.
    std::vector<uint8_t> cameraJpeg;
    PictureSize cameraJpegSize;

    // The camera's own picture for the viewfinder's large view and aids: its bitmap bytes
    // (bottom row first, rows padded to four bytes), kept from every picture that brings them
    // while `viewfinderPictureWanted` is set (by the window, any time). Under `mutex`; the
    // count moves with every picture kept.
    std::atomic<bool> viewfinderPictureWanted{false};
    std::vector<uint8_t> viewfinderPicture;
    PictureSize viewfinderPictureSize;
    uint64_t viewfinderPictureCount = 0;
};

}  // namespace vistrel
