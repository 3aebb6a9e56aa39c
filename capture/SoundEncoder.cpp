/*
 * Turns interleaved 16-bit samples into encoded packets through libavcodec. open() checks the
 * encoder with available() and sets up the context and one reusable frame; write() collects
 * samples in `waiting_` and sends each full frame through encodeFrame(), whose drain() hands the
 * finished packets to the caller's sink. finish() sends the remainder and flushes the encoder, so
 * it comes last.
 */
#include "capture/SoundEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>

namespace vistrel {

namespace {

// The sample formats we feed, in the order we prefer them.
constexpr AVSampleFormat kFedFormats[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP,
                                          AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32P, AV_SAMPLE_FMT_S32};

// The order of kFedFormats decides, not the encoder's: one that offers S32P and then FLTP gets
// FLTP. An encoder without a list is taken to accept S16.
AVSampleFormat fedFormat(const AVCodec* codec) {
    if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
    for (AVSampleFormat wanted : kFedFormats)
        for (const AVSampleFormat* offered = codec->sample_fmts; *offered != AV_SAMPLE_FMT_NONE; ++offered)
            if (*offered == wanted) return wanted;
    return AV_SAMPLE_FMT_NONE;
}

// One 16-bit sample in the encoder's format, at `index` of plane `plane`.
void store(AVFrame* frame, int plane, int index, int16_t sample) {
    switch (frame->format) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<int16_t*>(frame->data[plane])[index] = sample;
            break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            // -32768 becomes exactly -1.0, and 32767 stays just below 1.0.
            reinterpret_cast<float*>(frame->data[plane])[index] = float(sample) / 32768.0f;
            break;
        default:  // 32-bit
            // The full range fits: -32768 * 65536 is the lowest 32-bit value.
            reinterpret_cast<int32_t*>(frame->data[plane])[index] = int32_t(sample) * 65536;
            break;
    }
}

}  // namespace

// A failed open() frees nothing itself; what it had allocated is released here, and these calls
// accept null pointers.
SoundEncoder::~SoundEncoder() {
    avcodec_free_context(&context_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool SoundEncoder::available(const std::string& name, std::string* error, const char* muxer) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    const AVOutputFormat* avi = av_guess_format(muxer, nullptr, nullptr);
    const char* reason = nullptr;
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
        reason = "no sound encoder of that name on this machine";
    else if (!avi || avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1)
        reason = "the file type cannot hold the sound of that encoder";
    else if (fedFormat(codec) == AV_SAMPLE_FMT_NONE)
        reason = "the sound encoder takes no sample format we can give";
    if (reason && error) *error = reason;
    return reason == nullptr;
}

bool SoundEncoder::open(const std::string& name, int sampleRate, int channels, std::string* error, const char* muxer) {
    if (!available(name, error, muxer)) return false;
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // The comma expression sets the text and yields false; with no `error` given, the && already
    // yields false.
    if (!context_ || !frame_ || !packet_) return error && (*error = "out of memory", false);
    context_->sample_rate = sampleRate;
    context_->sample_fmt = fedFormat(codec);
    av_channel_layout_default(&context_->ch_layout, channels);
    context_->time_base = AVRational{1, sampleRate};
    context_->bit_rate = 64000 * channels;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        if (error) *error = "the sound encoder refuses " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    channels_ = channels;
    // The encoder reports its padding only once it is open. write() drops as many samples from the
    // start of the sound, to make up for those the encoder puts ahead of it.
    skip_ = std::max(context_->initial_padding, 0);
    const bool anySize = codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Without a fixed size of the encoder's own, a frame holds 20 ms: 960 samples at 48000 Hz, 882
    // at 44100 Hz.
    frameSize_ = context_->frame_size > 0 && !anySize ? context_->frame_size : sampleRate / 50;
    frame_->format = context_->sample_fmt;
    frame_->nb_samples = frameSize_;
    frame_->sample_rate = sampleRate;
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
        return error && (*error = "out of memory", false);
    return true;
}

int SoundEncoder::startupSamples() const { return context_ ? std::max(context_->initial_padding, 0) : 0; }

bool SoundEncoder::describe(AVCodecParameters* parameters) const {
    return context_ && avcodec_parameters_from_context(parameters, context_) >= 0;
}

bool SoundEncoder::write(const int16_t* samples, int frames, const Sink& sink) {
    // With 1024 samples to skip and 480 per call, the first two calls are dropped whole, and the
    // third loses 64 and keeps 416.
    const int skipped = std::min(frames, skip_);
    skip_ -= skipped;
    samples += size_t(skipped) * size_t(channels_);
    frames -= skipped;
    waiting_.insert(waiting_.end(), samples, samples + size_t(frames) * size_t(channels_));
    const size_t whole = size_t(frameSize_) * size_t(channels_);
    size_t used = 0;
    for (; waiting_.size() - used >= whole; used += whole)
        if (!encodeFrame(waiting_.data() + used, frameSize_, sink)) return false;
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(used));
    return true;
}

bool SoundEncoder::finish(const Sink& sink) {
    if (!context_) return false;
    if (!waiting_.empty()) {
        // Counted before the resize, which fills the frame up with silence for encoders that need
        // a fixed size.
        const int frames = int(waiting_.size()) / channels_;
        waiting_.resize(size_t(frameSize_) * size_t(channels_), 0);
        if (!encodeFrame(waiting_.data(), frames, sink)) return false;
        waiting_.clear();
    }
    // A null frame starts the flush; after it the encoder accepts no more sound.
    return avcodec_send_frame(context_, nullptr) >= 0 && drain(sink);
}

// `frames` of the frame's samples are sound; an encoder that takes any size gets only those.
bool SoundEncoder::encodeFrame(const int16_t* samples, int frames, const Sink& sink) {
    // The encoder may still hold a reference to the last frame's buffer. A replacement buffer is
    // sized by the previous `nb_samples`, so a short frame may only come last, as finish() sends
    // it.
    if (av_frame_make_writable(frame_) < 0) return false;
    const bool anySize = context_->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    frame_->nb_samples = anySize ? frames : frameSize_;
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame_->format));
    // For stereo, sample 3 of channel 1 goes to index 7 of plane 0 when packed, and to index 3 of
    // plane 1 when planar.
    for (int i = 0; i < frame_->nb_samples; ++i)
        for (int c = 0; c < channels_; ++c)
            store(frame_, planar ? c : 0, planar ? i : i * channels_ + c, samples[size_t(i) * channels_ + c]);
    // Timestamps count samples, matching the context's time base of 1/sampleRate.
    frame_->pts = next_;
    next_ += frame_->nb_samples;
    return avcodec_send_frame(context_, frame_) >= 0 && drain(sink);
}

bool SoundEncoder::drain(const Sink& sink) {
    for (;;) {
        const int got = avcodec_receive_packet(context_, packet_);
        // EAGAIN means that the encoder wants more input, EOF that the flush is complete; neither
        // is a failure.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
        if (got < 0) return false;
        const bool kept = sink(packet_);
        // The packet is reused, so a sink that needs the data after it returns has to take its own
        // copy or reference.
        av_packet_unref(packet_);
        if (!kept) return false;
    }
}

}  // namespace vistrel
