/*
 * Encodes pictures to MPEG-4 with xvidcore and hands each result to the AVI writer. start checks
 * the size, lets the base class prepare the shared state, then creates the library instance;
 * encodeFrame fills a fresh record per picture and encodes into the shared output buffer. That
 * buffer is overwritten by the next picture, so it goes to the writer within the same call. The
 * instance lives until reset, which also cleans up after a failed start.
 */
#include "encoder/XvidEncoder.h"

#include "avi/AviWriter.h"
#include "encoder/EncoderResult.h"
#include "encoder/InternalEncoder.h"
#include "encoder/PixelFormat.h"

#include <xvid.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vistrel {

namespace {

// The records are filled as for xvidcore 1.1; later 1.x releases accept that version word.
constexpr int kXvidVersion = XVID_MAKE_VERSION(1, 1, 0);
// The version word holds one byte each for major, minor and patch, so 1, 1, 0 becomes 0x010100.
static_assert(kXvidVersion == 0x10100);

constexpr int kMeLevel3 =
    XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE16 | XVID_ME_HALFPELREFINE8;
constexpr int kMeLevel4 = kMeLevel3 | XVID_ME_CHROMA_PVOP | XVID_ME_CHROMA_BVOP;
constexpr int kVopLevel3 = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;

// Indexed by qualityIndex, fastest first. Every row keeps the flags of the row before it and adds
// more; row 5, for example, is row 4 plus trellis quantisation.
constexpr XvidEncoder::Preset kPresets[7] = {
    {0, 0},
    {XVID_ME_ADVANCEDDIAMOND16, 0},
    {XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16, XVID_VOP_HALFPEL},
    {kMeLevel3, kVopLevel3},
    {kMeLevel4, kVopLevel3},
    {kMeLevel4, kVopLevel3 | XVID_VOP_TRELLISQUANT},
    {kMeLevel4 | XVID_ME_EXTSEARCH16 | XVID_ME_EXTSEARCH8, kVopLevel3 | XVID_VOP_TRELLISQUANT | XVID_VOP_HQACPRED},
};
// These checks pin the combined flag values, so an xvid.h with other numbers stops the build.
static_assert(kPresets[1].motion == 0x0001 && kPresets[2].motion == 0x0011 && kPresets[2].vopFlags == 0x02);
static_assert(kPresets[3].motion == 0x0053 && kPresets[3].vopFlags == 0x06);
static_assert(kPresets[4].motion == 0x3053 && kPresets[5].vopFlags == 0x0E);
static_assert(kPresets[6].motion == 0x3C53 && kPresets[6].vopFlags == 0x8E);

static_assert(XVID_CSP_BGRA == 0x40 && XVID_CSP_ABGR == 0x80 && XVID_CSP_RGBA == 0x100 && XVID_CSP_ARGB == 0x8000 &&
              XVID_CSP_BGR == 0x200 && XVID_CSP_RGB555 == 0x400 && XVID_CSP_RGB565 == 0x800 && XVID_CSP_NULL == 0x4000);
static_assert(XVID_KEYFRAME == 2 && XVID_PROFILE_AS_L4 == 0xF4);

// Worst case of one MPEG-4 macroblock: six blocks of 64 escape-coded coefficients (30 bits
// each) plus its header; the stream and picture headers come on top.
constexpr size_t kMacroblockBound = 2048;
constexpr size_t kHeaderBound = 4096;

}  // namespace

// The library instance must go here: once this destructor is done, a virtual call from the base
// destructor no longer reaches XvidEncoder::reset.
XvidEncoder::~XvidEncoder() {
    if (encoding()) end(nullptr);
    reset();
}

// NaN needs its own test because it fails both comparisons, and converting it to int is undefined.
// A quality of 0.5 gives 3, 0.99 gives 5 (5.94 truncated) and 1.0 gives 6.
int XvidEncoder::qualityIndex(float quality) {
    if (std::isnan(quality) || quality < 0.0f) return 0;
    if (quality > 1.0f) return 6;
    return int(quality * 6.0f);
}

XvidEncoder::Preset XvidEncoder::presetFor(int qualityIndex) { return kPresets[std::clamp(qualityIndex, 0, 6)]; }

// An unknown format maps to XVID_CSP_NULL, the value encodeFrame also uses for a frame without
// pixels.
int XvidEncoder::colourSpace(int32_t pixelFormat) {
    switch (pixelFormat) {
        case BGRA:
            return XVID_CSP_BGRA;
        case ABGR:
            return XVID_CSP_ABGR;
        case RGBA:
            return XVID_CSP_RGBA;
        case ARGB:
            return XVID_CSP_ARGB;
        case BGR:
            return XVID_CSP_BGR;
        case RGB555:
            return XVID_CSP_RGB555;
        case RGB565:
            return XVID_CSP_RGB565;
        default:
            return XVID_CSP_NULL;
    }
}

size_t XvidEncoder::outputCapacity(int32_t width, int32_t height) const {
    // Four bytes per pixel covers real pictures, but not the headers of very small ones.
    const size_t macroblocks = (size_t(width) + 15) / 16 * ((size_t(height) + 15) / 16);
    // Partial macroblocks count as whole ones: 18 x 2 pixels take 2 x 1 macroblocks, so the bound
    // is 2 * 2048 + 4096 = 8192 bytes.
    return std::max(Encoder::outputCapacity(width, height), macroblocks * kMacroblockBound + kHeaderBound);
}

// Both size checks step aside while an encoding runs, which leaves the answer for that state to
// Encoder::start.
int XvidEncoder::start(const std::string& fileName, const EncoderParams& params) {
    // xvidcore's colour conversion crashes on odd picture sizes; refuse them before any file exists.
    if (!encoding() && (params.width % 2 != 0 || params.height % 2 != 0)) return BadParams;
    // A larger side would be stored as 0 in the stream's header: no decoder could show it.
    if (!encoding() && !InternalEncoder::takesPictureSize(params.width, params.height)) return BadParams;
    const int result = Encoder::start(fileName, params);
    if (result != Ok) return result;

    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = kXvidVersion;
    // Has to come before the create call, as it sets up the library's routines for this processor.
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);

    xvid_enc_create_t create;
    std::memset(&create, 0, sizeof create);
    create.version = kXvidVersion;
    create.profile = XVID_PROFILE_AS_L4;
    create.width = params.width;
    create.height = params.height;
    // The stream's own time base stays 1/24; the AVI header carries the real rate.
    create.fincr = 1;
    create.fbase = 24;
    // At most 240 frames lie between key frames, which is 8 seconds at 30 frames a second.
    create.max_key_interval = 240;
    create.bquant_ratio = 150;
    create.bquant_offset = 100;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) != 0 || !create.handle) {
        // Encoder::start has already succeeded, so its file and state must be undone before the
        // failure is returned.
        reset();
        return EncodeFailed;
    }
    instance_ = create.handle;
    return Ok;
}

int XvidEncoder::encodeFrame(const VideoFrame* frame, int* frameSize, int* frameFlags) {
    // The base gets null for both results, as they are known only after the encode below.
    const int checked = Encoder::encodeFrame(frame, nullptr, nullptr);
    if (checked != Ok) return checked;

    const Preset preset = presetFor(qualityIndex(params_.quality));
    xvid_enc_frame_t record;
    std::memset(&record, 0, sizeof record);
    record.version = kXvidVersion;
    record.vop_flags = preset.vopFlags;
    record.motion = preset.motion;
    if (frame->pixels) {
        record.input.csp = colourSpace(frame->pixelFormat);
        record.input.plane[0] = const_cast<uint8_t*>(frame->pixels);
        // Rows have no padding, so a BGRA picture 320 pixels wide has a stride of 1280 bytes.
        record.input.stride[0] = int(frame->bytesPerPixel) * frame->width;
    } else {
        record.input.csp = XVID_CSP_NULL;
    }
    record.type = XVID_TYPE_AUTO;
    record.bitstream = outputBuffer_.get();
    // With -1 the library is given no buffer limit, so outputCapacity has to cover the worst
    // picture.
    record.length = -1;

    xvid_enc_stats_t stats;
    std::memset(&stats, 0, sizeof stats);
    stats.version = kXvidVersion;

    const int length = xvid_encore(instance_, XVID_ENC_ENCODE, &record, &stats);
    // The flags are passed on even when the encode fails; the size is set only after the chunk is
    // written.
    if (frameFlags) *frameFlags = record.out_flags;
    if (length < 0) return EncodeFailed;
    if (writer_->writeFrame(outputBuffer_.get(), length, (record.out_flags & XVID_KEYFRAME) != 0) != 0)
        return EncodeFailed;
    // Counted after the write, so a picture the writer refused does not add to the total.
    totalBytes_ += length;
    if (frameSize) *frameSize = length;
    return Ok;
}

int XvidEncoder::end(int* totalBytes) { return Encoder::end(totalBytes); }

void XvidEncoder::reset() {
    // The file is finalised before the library instance goes.
    Encoder::reset();
    if (instance_) {
        xvid_encore(instance_, XVID_ENC_DESTROY, nullptr, nullptr);
        // Cleared so that a repeated reset, such as the destructor's, does not destroy the
        // instance twice.
        instance_ = nullptr;
    }
}

}  // namespace vistrel
