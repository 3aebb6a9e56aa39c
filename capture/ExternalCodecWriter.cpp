#include "capture/ExternalCodecWriter.h"

#include "app/Version.h"
#include "capture/CompressorCatalog.h"
#include "capture/SoundEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

namespace vistrel {

namespace {

// The pictures' fourth bytes are zero. Readers of 32-bit RGB either ignore that byte or,
// like FFmpeg, take it for alpha: stored as 255, the frames are opaque for both.
void copyOpaque(uint8_t* to, const uint8_t* from, size_t bytes) {
    std::memcpy(to, from, bytes);
    for (size_t i = 3; i < bytes; i += 4) to[i] = 0xFF;
}

// The format the pictures are converted into: the encoder's own, or for an encoder that works
// on a device (VA-API) the format its surfaces are filled from.
AVPixelFormat pictureFormat(const AVCodecContext* encoder) {
    if (encoder->hw_frames_ctx == nullptr) return encoder->pix_fmt;
    return reinterpret_cast<const AVHWFramesContext*>(encoder->hw_frames_ctx->data)->sw_format;
}

// The frame the encoder takes: the picture itself, or for an encoder on a device the picture
// copied into one of the device's surfaces (`surface`); nullptr when the device refuses.
AVFrame* frameForEncoder(AVCodecContext* encoder, AVFrame* picture, AVFrame* surface) {
    if (encoder->hw_frames_ctx == nullptr) return picture;
    av_frame_unref(surface);
    if (av_hwframe_get_buffer(encoder->hw_frames_ctx, surface, 0) < 0 ||
        av_hwframe_transfer_data(surface, picture, 0) < 0)
        return nullptr;
    surface->pts = picture->pts;
    return surface;
}

}  // namespace

struct ExternalCodecWriter::Output {
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    AVStream* audio = nullptr;                   // none without sound
    std::unique_ptr<SoundEncoder> soundEncoder;  // none for 16-bit PCM
    AVCodecContext* encoder = nullptr;           // none for full frames
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* surface = nullptr;  // an encoder on a device: the picture's copy on it
    AVPacket* packet = nullptr;
    std::string path;  // the file as made on disk
    bool raw = false;
    bool headerWritten = false;
    AVRational timeBase{1, 1};
};

ExternalCodecWriter::ExternalCodecWriter() { reset(); }

ExternalCodecWriter::~ExternalCodecWriter() { release(out_ && out_->headerWritten); }

bool ExternalCodecWriter::ready() const { return CompressorCatalog::aviAvailable(); }

void ExternalCodecWriter::reset() {
    release(false);
    fileName_.clear();
    frameCount_ = 0;
    width_ = 0;
    height_ = 0;
    usable_ = true;
    audioRate_ = audioChannels_ = 0;
    audioFrames_ = 0;
}

void ExternalCodecWriter::setAudio(int sampleRate, int channels) {
    audioRate_ = sampleRate;
    audioChannels_ = channels;
}

bool ExternalCodecWriter::open(const std::string& fileName, int frameRate, const CompressorOptions* options, int width,
                               int height) {
    width_ = width;
    height_ = height;
    if (frameCount_ > 0 || !fileName_.empty() || !usable_) return false;

    // Everything that can be checked is checked before the file exists, so that a refused
    // codec leaves no empty file behind.
    if (frameRate <= 0 || width <= 0 || height <= 0 || !accepts(options, frameRate)) {
        usable_ = false;
        return false;
    }

    auto out = std::make_unique<Output>();
    if (const std::string sound = soundEncoderName(options); audioChannels_ > 0 && !sound.empty()) {
        out->soundEncoder = std::make_unique<SoundEncoder>();
        std::string why;
        if (!out->soundEncoder->open(sound, audioRate_, audioChannels_, &why, muxerName())) {
            std::fprintf(stderr, "vistrel: sound encoder %s: %s\n", sound.c_str(), why.c_str());
            usable_ = false;
            return false;
        }
    }
    out->raw = options != nullptr && options->codecFourcc == CompressorCatalog::kFullFrames;
    out->timeBase = AVRational{1, frameRate};
    // FFmpeg reads "name:" at the front of a path as a protocol; the explicit file protocol
    // makes every name a plain file name ("file:x.avi" included).
    const std::string url = "file:" + fileName;
    if (avformat_alloc_output_context2(&out->format, nullptr, muxerName(), url.c_str()) < 0 ||
        (out->stream = avformat_new_stream(out->format, nullptr)) == nullptr ||
        (audioChannels_ > 0 && (out->audio = avformat_new_stream(out->format, nullptr)) == nullptr) ||
        avio_open(&out->format->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) {
        out_ = std::move(out);
        release(false);
        usable_ = false;
        return false;
    }
    out->path = fileName;
    // The muxer writes the stream title as the stream's name chunk.
    av_dict_set(&out->stream->metadata, "title", kVersionText, 0);
    out_ = std::move(out);
    if (options) options_ = *options;
    frameRate_ = frameRate;
    frameCount_ = 0;
    fileName_ = fileName;
    return true;
}

// Describes the stream and writes the file's header: at the first frame, or at a close
// without frames (then the encoder is never opened).
bool ExternalCodecWriter::startStream(bool forFrames) {
    Output& o = *out_;
    AVCodecParameters* par = o.stream->codecpar;
    o.stream->time_base = o.timeBase;
    o.stream->avg_frame_rate = AVRational{o.timeBase.den, 1};
    o.stream->r_frame_rate = o.stream->avg_frame_rate;
    if (o.raw) {
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        // Plain 32-bit RGB, bottom row first as the pictures come: the format declares a
        // positive height (the muxer's default would be top row first, a negative height).
        par->codec_tag = 0;
        par->format = AV_PIX_FMT_BGRA;
        par->bits_per_coded_sample = 32;
        par->width = width_;
        par->height = height_;
    } else if (!forFrames) {
        // Closing without a frame: some encoders cannot be shut without being fed, so the
        // empty stream is described without one.
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AVCodecID(idleCodecId());
        par->width = width_;
        par->height = height_;
    } else {
        o.encoder = openVideoEncoder();
        if (o.encoder == nullptr || avcodec_parameters_from_context(par, o.encoder) < 0) return false;
        o.timeBase = o.encoder->time_base;
        o.stream->time_base = o.timeBase;
        o.frame = av_frame_alloc();
        o.surface = av_frame_alloc();
        if (o.frame == nullptr || o.surface == nullptr) return false;
        const AVPixelFormat format = pictureFormat(o.encoder);
        o.frame->format = format;
        o.frame->width = width_;
        o.frame->height = height_;
        if (av_frame_get_buffer(o.frame, 0) < 0) return false;
        o.scaler = sws_getContext(width_, height_, AV_PIX_FMT_BGR0, width_, height_, format, SWS_BICUBIC, nullptr,
                                  nullptr, nullptr);
        if (o.scaler == nullptr) return false;
    }
    if (o.audio) describeAudio();
    o.packet = av_packet_alloc();
    AVDictionary* muxerOptions = nullptr;
    addMuxerOptions(&muxerOptions);
    const int written = o.packet ? avformat_write_header(o.format, &muxerOptions) : -1;
    av_dict_free(&muxerOptions);
    if (written < 0) return false;
    o.headerWritten = true;
    return true;
}

bool ExternalCodecWriter::accepts(const CompressorOptions* options, int frameRate) const {
    return options != nullptr && options->codecFourcc != 0 && CompressorCatalog::resolve(*options, nullptr) &&
           CompressorCatalog::usable(*options, width_, height_, frameRate, nullptr);
}

std::string ExternalCodecWriter::soundEncoderName(const CompressorOptions* options) const {
    return CompressorCatalog::soundEncoderOf(*options);
}

AVCodecContext* ExternalCodecWriter::openVideoEncoder() {
    std::string reason;
    return CompressorCatalog::openEncoder(options_, width_, height_, frameRate_, &reason);
}

int ExternalCodecWriter::idleCodecId() const {
    CompressorEntry entry;
    CompressorCatalog::resolve(options_, &entry);
    const AVCodec* codec = avcodec_find_encoder_by_name(entry.name.c_str());
    return codec ? codec->id : AV_CODEC_ID_NONE;
}

void ExternalCodecWriter::addMuxerOptions(AVDictionary** options) const {
    if (out_->raw) av_dict_set(options, "flipped_raw_rgb", "1", 0);
}

bool ExternalCodecWriter::headerWritten() const { return out_ && out_->headerWritten; }

bool ExternalCodecWriter::startFile() { return out_ && (out_->headerWritten || startStream(true)); }

bool ExternalCodecWriter::writeVideoPacket(const uint8_t* data, int size, bool key, int* samples, int* bytes) {
    Output& o = *out_;
    if (av_new_packet(o.packet, size) < 0) return false;
    std::memcpy(o.packet->data, data, size_t(size));
    o.packet->pts = o.packet->dts = frameCount_;
    o.packet->duration = 1;
    if (key) o.packet->flags |= AV_PKT_FLAG_KEY;
    return writePacket(samples, bytes);
}

void ExternalCodecWriter::describeAudio() {
    AVCodecParameters* par = out_->audio->codecpar;
    out_->audio->time_base = AVRational{1, audioRate_};
    if (out_->soundEncoder) {
        out_->soundEncoder->describe(par);
        return;
    }
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_PCM_S16LE;
    par->sample_rate = audioRate_;
    av_channel_layout_default(&par->ch_layout, audioChannels_);
    par->bits_per_coded_sample = 16;
    par->block_align = 2 * audioChannels_;
    par->bit_rate = int64_t(audioRate_) * 16 * audioChannels_;
}

// A packet of the sound encoder, its times in samples, into the file.
bool ExternalCodecWriter::writeSoundPacket(AVPacket* packet) {
    Output& o = *out_;
    packet->stream_index = o.audio->index;
    if (soundStartsAtZero()) {
        const int startup = o.soundEncoder->startupSamples();
        packet->pts += startup;
        packet->dts += startup;
    }
    av_packet_rescale_ts(packet, AVRational{1, audioRate_}, o.audio->time_base);
    return av_write_frame(o.format, packet) >= 0;
}

bool ExternalCodecWriter::writeAudio(const int16_t* samples, int32_t byteCount) {
    bool ok = !fileName_.empty() && usable_ && out_ && out_->audio && samples && byteCount >= 0;
    if (ok && !out_->headerWritten) ok = startStream(true);
    const int frames = ok ? byteCount / (2 * audioChannels_) : 0;
    if (ok && frames > 0 && out_->soundEncoder) {
        ok = out_->soundEncoder->write(samples, frames, [this](AVPacket* packet) { return writeSoundPacket(packet); });
    } else if (ok && frames > 0) {
        Output& o = *out_;
        ok = av_new_packet(o.packet, byteCount) >= 0;
        if (ok) {
            std::memcpy(o.packet->data, samples, size_t(byteCount));
            o.packet->stream_index = o.audio->index;
            o.packet->pts = o.packet->dts = av_rescale_q(audioFrames_, AVRational{1, audioRate_}, o.audio->time_base);
            o.packet->duration = av_rescale_q(frames, AVRational{1, audioRate_}, o.audio->time_base);
            o.packet->flags |= AV_PKT_FLAG_KEY;
            ok = av_write_frame(o.format, o.packet) >= 0;
            av_packet_unref(o.packet);
        }
    }
    if (!ok) {
        usable_ = false;
        return false;
    }
    audioFrames_ += frames;
    return true;
}

// Writes the packet in out_->packet (encoder time base) to the file.
bool ExternalCodecWriter::writePacket(int* samples, int* bytes) {
    Output& o = *out_;
    o.packet->stream_index = o.stream->index;
    if (framesLastOneTick_ && o.packet->duration == 0)
        o.packet->duration = av_rescale_q(1, AVRational{1, frameRate_}, o.timeBase);
    av_packet_rescale_ts(o.packet, o.timeBase, o.stream->time_base);
    const int size = o.packet->size;
    const bool ok = av_write_frame(o.format, o.packet) >= 0;
    av_packet_unref(o.packet);
    if (ok) {
        if (samples) *samples += 1;
        if (bytes) *bytes += size;
    }
    return ok;
}

// A picture into the encoder; a refusal (a device that failed) is said on stderr, since the
// recording's error box cannot name the encoder.
bool ExternalCodecWriter::sendPicture(AVFrame* frame) {
    const int sent = frame ? avcodec_send_frame(out_->encoder, frame) : AVERROR(EIO);
    if (sent >= 0) return true;
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(sent, reason, sizeof reason);
    std::fprintf(stderr, "vistrel: the %s encoder failed at frame %d: %s\n", out_->encoder->codec->name,
                 int(frameCount_) + 1, reason);
    return false;
}

bool ExternalCodecWriter::drain(int* samples, int* bytes) {
    Output& o = *out_;
    for (;;) {
        const int got = avcodec_receive_packet(o.encoder, o.packet);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0 || !writePacket(samples, bytes)) return false;
    }
}

bool ExternalCodecWriter::writeFrame(const uint8_t* pixels, int* samplesWritten, int* bytesWritten) {
    int samples = 0;
    int bytes = 0;
    bool ok = !fileName_.empty() && usable_ && out_ && pixels != nullptr;
    if (ok && !out_->headerWritten) ok = startStream(true);
    if (ok) {
        Output& o = *out_;
        const int stride = width_ * 4;
        if (o.raw) {
            ok = av_new_packet(o.packet, stride * height_) >= 0;
            if (ok) {
                copyOpaque(o.packet->data, pixels, size_t(stride) * height_);
                o.packet->pts = o.packet->dts = frameCount_;
                o.packet->duration = 1;
                o.packet->flags |= AV_PKT_FLAG_KEY;
                ok = writePacket(&samples, &bytes);
            }
        } else {
            // Rows lie bottom first: start at the last one and walk up.
            const uint8_t* source[4] = {pixels + size_t(stride) * (height_ - 1), nullptr, nullptr, nullptr};
            const int sourceStride[4] = {-stride, 0, 0, 0};
            ok = av_frame_make_writable(o.frame) >= 0 &&
                 sws_scale(o.scaler, source, sourceStride, 0, height_, o.frame->data, o.frame->linesize) == height_;
            if (ok) {
                o.frame->pts = frameCount_;
                // A fixed quantiser is read from each picture, not from the encoder's settings.
                if (o.encoder->flags & AV_CODEC_FLAG_QSCALE) o.frame->quality = o.encoder->global_quality;
                ok = sendPicture(frameForEncoder(o.encoder, o.frame, o.surface)) && drain(&samples, &bytes);
            }
        }
    }
    if (samplesWritten) *samplesWritten = samples;
    if (bytesWritten) *bytesWritten = bytes;
    if (!ok) {
        if (!fileName_.empty() && usable_) usable_ = false;
        return false;
    }
    ++frameCount_;
    return true;
}

void ExternalCodecWriter::close() {
    if (!usable_ || (frameCount_ == 0 && fileName_.empty())) return;
    if (out_ && !out_->headerWritten) startStream(false);
    release(true);
    reset();
}

void ExternalCodecWriter::release(bool complete) {
    if (!out_) return;
    Output& o = *out_;
    if (complete && o.headerWritten) {
        // Frames the encoder still holds belong to the recording.
        if (o.encoder && avcodec_send_frame(o.encoder, nullptr) >= 0) drain(nullptr, nullptr);
        if (o.soundEncoder) o.soundEncoder->finish([this](AVPacket* packet) { return writeSoundPacket(packet); });
        av_write_trailer(o.format);
    }
    bool finish = false;
    if (o.format && o.format->pb) {
        avio_closep(&o.format->pb);
        // A file whose header never got written holds nothing and is not an AVI.
        if (!o.headerWritten && !o.path.empty()) std::remove(o.path.c_str());
        finish = complete && o.headerWritten;
    }
    avformat_free_context(o.format);
    avcodec_free_context(&o.encoder);
    sws_freeContext(o.scaler);
    av_frame_free(&o.frame);
    av_frame_free(&o.surface);
    av_packet_free(&o.packet);
    const std::string path = o.path;
    out_.reset();
    if (finish) finishFile(path);
}

}  // namespace vistrel
