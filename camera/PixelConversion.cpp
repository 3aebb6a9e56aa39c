/*
 * Turns a bottom-up picture of three-byte pixels into 32-bit words, one row at a time, either
 * copying the source rows in the same pass or converting alone. A row function handles one row and
 * knows nothing of row order; the picture templates walk the rows and choose where each one lands.
 * The row function is a template argument, so the choice between vector and plain code costs one
 * indirect call per picture, not one per row. That choice is made once, during static
 * initialisation, from what the processor supports.
 */
#include "camera/PixelConversion.h"

#include <immintrin.h>

#include <cstring>

#include "camera/FrameStore.h"

namespace vistrel {

namespace {

constexpr int kWidth = FrameStore::kWidth;
constexpr int kHeight = FrameStore::kHeight;
constexpr int kStride = FrameStore::kPreviewStride;

// Four pixels from three 32-bit loads.
void convertRowPlain(const uint8_t* src, uint32_t* dst) {
    // The width must be a multiple of four, since each step writes four words.
    for (int x = 0; x < kWidth; x += 4, src += 12, dst += 4) {
        uint32_t w0, w1, w2;
        std::memcpy(&w0, src, 4);
        std::memcpy(&w1, src + 4, 4);
        std::memcpy(&w2, src + 8, 4);
        dst[0] = w0 & 0xFFFFFF;
        // The second pixel straddles two loads: with bytes 1 to 8 in order, w0 is 0x04030201 and
        // w1 is 0x08070605, giving 0x060504.
        dst[1] = (w0 >> 24) | ((w1 & 0xFFFF) << 8);
        dst[2] = (w1 >> 16) | ((w2 & 0xFF) << 16);
        dst[3] = w2 >> 8;
    }
}

// Eight pixels per step: two 16-byte loads, 12 bytes apart, stored unchanged into `copy` (the
// preview) and spread into 32-bit lanes by one byte shuffle. The last step loads so that it
// ends exactly at the row's end.
__attribute__((target("avx2"))) void copyConvertRowAvx2(const uint8_t* src, uint8_t* copy, uint32_t* dst) {
    // The shuffle works within each 16-byte half, so both halves carry the same indices; -1 writes
    // the zero top byte.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spreadTail = _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1,  //
                                                4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    int x = 0;
    // Each step stores 28 bytes but advances 24; the next step rewrites the four extra. The last
    // eight pixels are left out because the second load would run from byte 948 to 964 of a
    // 960-byte row.
    for (; x < kWidth - 8; x += 8, src += 24, copy += 24, dst += 8) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 12), high);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_shuffle_epi8(_mm256_set_m128i(high, low), spread));
    }
    // Here src is at byte 936, so the loads cover 932 to 948 and 944 to 960. Starting four bytes
    // early is why spreadTail skips four bytes.
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src - 4));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy - 4), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 8), high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_shuffle_epi8(_mm256_set_m128i(high, low), spreadTail));
}

void copyConvertRowPlain(const uint8_t* src, uint8_t* copy, uint32_t* dst) {
    std::memcpy(copy, src, kStride);
    convertRowPlain(copy, dst);
}

template <void (*convertRow)(const uint8_t*, uint32_t*)>
void convertPicture(const uint8_t* bottomUpBgr, uint32_t* pixels, bool topRowFirst) {
    for (int row = 0; row < kHeight; ++row) {
        // With topRowFirst, source row 0, the bottom one, goes to word row 239.
        int target = topRowFirst ? kHeight - 1 - row : row;
        convertRow(bottomUpBgr + row * kStride, pixels + target * kWidth);
    }
}

// One pass: each row is copied and converted from the same loads.
template <void (*copyConvertRow)(const uint8_t*, uint8_t*, uint32_t*)>
void copyAndConvertPicture(const uint8_t* image, uint8_t* preview, uint32_t* pixels, bool topRowFirst) {
    for (int row = 0; row < kHeight; ++row) {
        int target = topRowFirst ? kHeight - 1 - row : row;
        copyConvertRow(image + row * kStride, preview + row * kStride, pixels + target * kWidth);
    }
}

using CopyConverter = void (*)(const uint8_t*, uint8_t*, uint32_t*, bool);

bool hasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool avx2 = hasAvx2();
// Must stay below avx2: variables in one file are initialised in order of definition.
const CopyConverter copyConverter =
    avx2 ? &copyAndConvertPicture<copyConvertRowAvx2> : &copyAndConvertPicture<copyConvertRowPlain>;

}  // namespace

void copyAndConvertPreview(const uint8_t* image, uint8_t* preview, uint32_t* pixels, bool topRowFirst) {
    copyConverter(image, preview, pixels, topRowFirst);
}

}  // namespace vistrel

namespace vistrel {

void convertPreviewToPixelsPortable(const uint8_t* bottomUpBgr, uint32_t* pixels, bool topRowFirst) {
    convertPicture<convertRowPlain>(bottomUpBgr, pixels, topRowFirst);
}

}  // namespace vistrel
