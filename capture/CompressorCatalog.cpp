/*
 * Turns the user's compressor choice into a stored options record and back, and opens FFmpeg video
 * encoders from that record for AVI output. An encoder's name travels in the record's format block
 * and its option text in the parms block; lookup goes by name first and falls back to the
 * four-character code. The encoder list is built once, by opening each candidate from such a
 * record and feeding it a trial picture. Settings to be checked later take the same route, so
 * listing, checking and opening agree on what is accepted.
 */
#include "capture/CompressorCatalog.h"

#include "app/AppSettings.h"
#include "capture/SoundEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace vistrel {

namespace {

// Looked up once and kept for the life of the process. Null when this FFmpeg has no AVI muxer,
// which callers must allow for.
const AVOutputFormat* aviFormat() {
    static const AVOutputFormat* format = av_guess_format("avi", nullptr, nullptr);
    return format;
}

// The AVI four-character code for a codec. 0 means AVI has no code for it, and offerable() then
// rejects the codec.
uint32_t aviTag(AVCodecID id) {
    const AVOutputFormat* avi = aviFormat();
    if (avi == nullptr || avi->codec_tag == nullptr) return 0;
    unsigned int tag = 0;
    if (!av_codec_get_tag2(avi->codec_tag, id, &tag)) return 0;
    return tag;
}

// Encoders that only drive special hardware or are not finished are never offered.
bool offerable(const AVCodec* codec) {
    if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) return false;
    if (codec->id == AV_CODEC_ID_RAWVIDEO) return false;  // that is what "full frames" are
    if (codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)) return false;
    if (aviTag(codec->id) == 0) return false;
    // The query can also answer with a negative "unknown", so comparing with 1 keeps out codecs
    // the muxer cannot vouch for.
    return aviFormat() != nullptr && avformat_query_codec(aviFormat(), codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

// The pointer field serves purely as a presence mark and is never followed; the bytes come from
// the block. A size larger than the block is cut down: size 10 over a 4-byte block reads 4
// characters.
std::string blockText(const std::vector<uint8_t>& block, uint32_t pointer, uint32_t size) {
    if (pointer == 0 || size == 0 || block.empty()) return {};
    std::string text(block.begin(), block.begin() + std::min<size_t>(size, block.size()));
    // A zero-terminated block from elsewhere ends at its zero.
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// A stored name decides alone: if no encoder has that name the result is null, with no fallback to
// the code. The code is used for records without a name and yields FFmpeg's default encoder for
// that codec, which may not be the one a user would have named, as several encoders can share a
// code.
const AVCodec* encoderOf(const CompressorOptions& options) {
    const std::string name = blockText(options.format, options.formatSlot, options.formatSize);
    if (!name.empty()) return avcodec_find_encoder_by_name(name.c_str());
    if (aviFormat() == nullptr) return nullptr;
    const AVCodecID id = av_codec_get_id(aviFormat()->codec_tag, options.codecFourcc);
    return id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_encoder(id);
}

// Feeds one blank picture through a freshly opened encoder and drains it. Some encoders
// only show at this point that they cannot work here, and some hang when closed unfed.
bool trialEncode(AVCodecContext* ctx) {
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool ok = frame != nullptr && packet != nullptr;
    if (ok) {
        // Format and size must be set before av_frame_get_buffer, which works out the planes from
        // them.
        frame->format = ctx->pix_fmt;
        frame->width = ctx->width;
        frame->height = ctx->height;
        ok = av_frame_get_buffer(frame, 0) >= 0;
    }
    if (ok) {
        // Goes by buffers rather than picture planes, so it covers packed and planar formats alike
        // without knowing their layout.
        for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
            std::fill(frame->buf[plane]->data, frame->buf[plane]->data + frame->buf[plane]->size, uint8_t(0x80));
        frame->pts = 0;
        ok = avcodec_send_frame(ctx, frame) >= 0;
    }
    // Drained whatever happened before, so that closing finds an encoder at rest.
    if (avcodec_send_frame(ctx, nullptr) < 0 && ok) ok = false;
    while (packet && avcodec_receive_packet(ctx, packet) >= 0) av_packet_unref(packet);
    // Both free calls accept null, so a failed allocation needs no separate way out.
    av_packet_free(&packet);
    av_frame_free(&frame);
    return ok;
}

CompressorOptions recordOf(const CompressorChoice& choice) {
    CompressorOptions options;
    CompressorCatalog::store(choice, options);
    return options;
}

}  // namespace

bool CompressorCatalog::aviAvailable() { return aviFormat() != nullptr; }

// The pixel format the encoder is opened with, as an AVPixelFormat value. An encoder that lists no
// formats is given BGR0.
int CompressorCatalog::inputFormat(const AVCodec* codec) {
    const AVPixelFormat* formats = codec->pix_fmts;
    if (formats == nullptr) return AV_PIX_FMT_BGR0;
    // JPEG pictures are full range by their standard; the limited-range 4:2:0 their encoder
    // also lists is refused unless compliance is relaxed.
    const bool jpeg = codec->id == AV_CODEC_ID_MJPEG || codec->id == AV_CODEC_ID_AMV;
    const AVPixelFormat yuv = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    // The outer loop runs over the preferences, so their order wins over the encoder's own: a list
    // of YUV420P, BGR0 gives BGR0.
    for (AVPixelFormat wanted : {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGRA, yuv, AV_PIX_FMT_YUVJ420P}) {
        for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == wanted) return wanted;
    }
    // None of the preferred formats is listed, so FFmpeg picks the one that loses least from BGR0;
    // the 0 says that alpha does not matter.
    return avcodec_find_best_pix_fmt_of_list(formats, AV_PIX_FMT_BGR0, 0, nullptr);
}

// The first call does the probing and may take a while; later calls return the same list.
const std::vector<CompressorEntry>& CompressorCatalog::entries() {
    static const std::vector<CompressorEntry> list = [] {
        std::vector<CompressorEntry> found;
        found.push_back({"", "Full Frames (Uncompressed)", kFullFrames});
        if (!aviAvailable()) return found;
        // Trying each encoder prints FFmpeg's complaints about the ones that cannot work here.
        const int level = av_log_get_level();
        // The log level is global to the process, so it has to be put back once the probing is
        // over.
        av_log_set_level(AV_LOG_QUIET);
        // Kept apart from the result so that sorting by name leaves the uncompressed entry first.
        std::vector<CompressorEntry> encoders;
        void* it = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&it)) {
            if (!offerable(codec)) continue;
            CompressorOptions probe;
            // No key-frame interval, no data rate and quality -1: the encoder is tried with its
            // own defaults.
            store(CompressorChoice{codec->name, 0, 0, -1, ""}, probe);
            if (usable(probe, 320, 240, kProbeRate, nullptr))
                encoders.push_back({codec->name, codec->long_name ? codec->long_name : codec->name, aviTag(codec->id)});
        }
        av_log_set_level(level);
        std::sort(encoders.begin(), encoders.end(),
                  [](const CompressorEntry& a, const CompressorEntry& b) { return a.name < b.name; });
        found.insert(found.end(), encoders.begin(), encoders.end());
        return found;
    }();
    return list;
}

// True when the record names something that can be offered here. It does not open the encoder;
// usable() does. `entry` may be null and is left untouched on false. Its code is derived from the
// encoder found, not copied from the record.
bool CompressorCatalog::resolve(const CompressorOptions& options, CompressorEntry* entry) {
    if (options.codecFourcc == 0) return false;
    if (options.codecFourcc == kFullFrames) {
        if (entry) *entry = {"", "Full Frames (Uncompressed)", kFullFrames};
        return true;
    }
    const AVCodec* codec = encoderOf(options);
    if (codec == nullptr || !offerable(codec)) return false;
    if (entry) *entry = {codec->name, codec->long_name ? codec->long_name : codec->name, aviTag(codec->id)};
    return true;
}

// The reverse of store(). Interval and data rate count only when their flag is set, whatever the
// fields hold, and a quality above kQualityBest leaves the choice's own default in place. The same
// goes for the encoder name when it cannot be resolved here.
CompressorChoice CompressorCatalog::choiceOf(const CompressorOptions& options) {
    CompressorChoice choice;
    if (options.codecFourcc == 0) return choice;  // nothing chosen yet: the encoder's defaults
    CompressorEntry entry;
    if (resolve(options, &entry)) choice.encoder = entry.name;
    if (options.flags & kFlagKeyFrames) choice.keyFrameEvery = options.keyFrameEvery;
    if (options.flags & kFlagDataRate) choice.bytesPerSecond = options.bytesPerSecond;
    if (options.quality <= uint32_t(kQualityBest)) choice.quality = int(options.quality);
    choice.optionText = blockText(options.parms, options.parmsSlot, options.parmsSize);
    return choice;
}

void CompressorCatalog::store(const CompressorChoice& choice, CompressorOptions& options) {
    options.streamType = kStreamVideo;
    options.keyFrameEvery = choice.keyFrameEvery;
    options.bytesPerSecond = choice.bytesPerSecond;
    // A negative quality means "not chosen"; one above the best is capped.
    options.quality = choice.quality < 0 ? kQualityDefault : uint32_t(std::min(choice.quality, kQualityBest));
    options.flags =
        kFlagValid | (choice.keyFrameEvery > 0 ? kFlagKeyFrames : 0) | (choice.bytesPerSecond > 0 ? kFlagDataRate : 0);
    // An empty name stands for uncompressed frames. Both blocks are cleared so that no earlier
    // encoder's name or options stay in the record.
    if (choice.encoder.empty()) {
        options.codecFourcc = kFullFrames;
        options.setFormatBlock({});
        options.setParmsBlock({});
        return;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder.c_str());
    // An unknown encoder gets code 0, which resolve() and openEncoder() both refuse, while its
    // name is still kept in the format block.
    options.codecFourcc = codec ? aviTag(codec->id) : 0;
    options.setFormatBlock(std::vector<uint8_t>(choice.encoder.begin(), choice.encoder.end()));
    options.setParmsBlock(std::vector<uint8_t>(choice.optionText.begin(), choice.optionText.end()));
}

// Returns an opened context that the caller must release with avcodec_free_context, or null with
// the reason in `error` if that was given. `rate` is in frames per second and must be positive.
AVCodecContext* CompressorCatalog::openEncoder(const CompressorOptions& options, int width, int height, int rate,
                                               std::string* error) {
    auto fail = [error](const std::string& reason) -> AVCodecContext* {
        if (error) *error = reason;
        return nullptr;
    };
    const AVCodec* codec = encoderOf(options);
    if (options.codecFourcc == 0 || options.codecFourcc == kFullFrames || codec == nullptr || !offerable(codec))
        return fail("no encoder of that name on this machine");

    AVDictionary* dict = nullptr;
    const std::string text = blockText(options.parms, options.parmsSlot, options.parmsSize);
    if (!text.empty() && av_dict_parse_string(&dict, text.c_str(), "=", ":", 0) < 0) {
        // Parsing may have added entries before it failed, so the dictionary is freed here too.
        av_dict_free(&dict);
        return fail("the options are not written as name=value:name=value");
    }

    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    if (ctx == nullptr) {
        av_dict_free(&dict);
        return fail("out of memory");
    }
    ctx->width = width;
    ctx->height = height;
    // One time-base unit is one frame, so timestamps simply count frames.
    ctx->time_base = AVRational{1, rate};
    ctx->framerate = AVRational{rate, 1};
    ctx->sample_aspect_ratio = AVRational{1, 1};
    ctx->pix_fmt = static_cast<AVPixelFormat>(inputFormat(codec));
    // The cap keeps a huge unsigned interval from turning negative in the int field.
    if ((options.flags & kFlagKeyFrames) && options.keyFrameEvery > 0)
        ctx->gop_size = int(std::min<uint32_t>(options.keyFrameEvery, 1u << 30));
    // Widened before the multiplication: 1,000,000,000 bytes per second make 8,000,000,000 bits,
    // too many for 32 bits.
    if ((options.flags & kFlagDataRate) && options.bytesPerSecond > 0)
        ctx->bit_rate = int64_t(options.bytesPerSecond) * 8;
    if (options.quality <= uint32_t(kQualityBest)) {
        // Best quality is quantiser 1, the smallest files quantiser 31.
        const int q = 31 - int(options.quality) * 30 / kQualityBest;
        // The flag asks for a fixed quantiser, which FFmpeg expects in lambda units, hence the
        // factor on the next line.
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = q * FF_QP2LAMBDA;
    }

    // Setting a null value deletes the key. Left in, it would come back as an option the picture
    // encoder does not know and fail the opening.
    av_dict_set(&dict, kSoundEncoderOption, nullptr, 0);  // the sound's, not the picture encoder's
    // avcodec_open2 takes out the options it used and leaves the rest in the dictionary. Leftovers
    // count as failure even when the encoder opened, so a misspelt option is reported instead of
    // silently ignored.
    const int opened = avcodec_open2(ctx, codec, &dict);
    std::string unknown;
    // An empty key with the ignore-suffix flag matches each entry in turn, which walks the whole
    // dictionary.
    for (const AVDictionaryEntry* e = nullptr; (e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX));)
        unknown += (unknown.empty() ? "" : ", ") + std::string(e->key);
    av_dict_free(&dict);
    if (opened < 0 || !unknown.empty()) {
        avcodec_free_context(&ctx);
        if (!unknown.empty()) return fail("the encoder has no option " + unknown);
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, reason, sizeof reason);
        return fail(std::string("the encoder refuses these settings (") + reason + ")");
    }
    return ctx;
}

// The sound encoder named in the shared option text, or empty when there is none. Text that does
// not parse also gives empty here; openEncoder() reports that error.
std::string CompressorCatalog::soundEncoderOf(const CompressorOptions& options) {
    AVDictionary* dict = nullptr;
    const std::string text = blockText(options.parms, options.parmsSlot, options.parmsSize);
    std::string name;
    if (!text.empty() && av_dict_parse_string(&dict, text.c_str(), "=", ":", 0) >= 0)
        if (const AVDictionaryEntry* entry = av_dict_get(dict, kSoundEncoderOption, nullptr, 0)) name = entry->value;
    av_dict_free(&dict);
    return name;
}

bool CompressorCatalog::usable(const CompressorOptions& options, int width, int height, int rate, std::string* error) {
    // Comes before the full-frames shortcut, so a record of uncompressed pictures still has its
    // sound encoder checked.
    if (const std::string sound = soundEncoderOf(options); !sound.empty() && !SoundEncoder::available(sound, error))
        return false;
    if (options.codecFourcc == kFullFrames) return true;
    AVCodecContext* ctx = openEncoder(options, width, height, rate, error);
    if (ctx == nullptr) return false;
    const bool ok = trialEncode(ctx);
    avcodec_free_context(&ctx);
    if (!ok && error) *error = "the encoder cannot encode a picture with these settings";
    return ok;
}

// Looks for the encoder before building a record, so a wrong name is reported ahead of any
// complaint about the options. Full frames pass at once, as store() keeps no options for them.
bool CompressorCatalog::check(const CompressorChoice& choice, int width, int height, int rate, std::string* error) {
    if (choice.encoder.empty()) return true;
    if (avcodec_find_encoder_by_name(choice.encoder.c_str()) == nullptr) {
        if (error) *error = "no encoder of that name on this machine";
        return false;
    }
    return usable(recordOf(choice), width, height, rate, error);
}

}  // namespace vistrel
