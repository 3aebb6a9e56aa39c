#include "capture/ContainerWriter.h"

#include "avi/ContainerRemux.h"
#include "avi/RecordingMarker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/hwcontext.h>
}

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vistrel {

namespace {

// Opus takes these rates only; other sound goes into Matroska as PCM.
constexpr int kOpusRates[] = {48000, 24000, 16000, 12000, 8000};

// 4:2:0 as every player takes it; a JPEG in its own full range, as the camera's are.
AVPixelFormat pictureFormat(const AVCodec* codec) {
    const AVPixelFormat wanted = codec->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (!codec->pix_fmts) return wanted;
    for (const AVPixelFormat* offered = codec->pix_fmts; *offered != AV_PIX_FMT_NONE; ++offered)
        if (*offered == wanted) return wanted;
    return codec->pix_fmts[0];
}

bool fileExists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Surfaces on the VA-API device for the encoder's pictures, filled from NV12; the encoder holds
// them. An error's text when the device or its surfaces cannot be had.
std::string attachDevice(AVCodecContext* context) {
    AVBufferRef* device = nullptr;
    int result = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
    if (result < 0) return "no VA-API device works here (" + errorText(result) + ")";
    AVBufferRef* surfaces = av_hwframe_ctx_alloc(device);
    av_buffer_unref(&device);
    if (surfaces == nullptr) return "the VA-API device has no room for pictures";
    auto* frames = reinterpret_cast<AVHWFramesContext*>(surfaces->data);
    frames->format = AV_PIX_FMT_VAAPI;
    frames->sw_format = AV_PIX_FMT_NV12;
    frames->width = context->width;
    frames->height = context->height;
    frames->initial_pool_size = 20;
    result = av_hwframe_ctx_init(surfaces);
    if (result >= 0) context->hw_frames_ctx = av_buffer_ref(surfaces);
    av_buffer_unref(&surfaces);
    if (result < 0)
        return "the VA-API device refuses " + std::to_string(context->width) + " x " + std::to_string(context->height) +
               " pictures (" + errorText(result) + ")";
    return {};
}

}  // namespace

ContainerWriter::ContainerWriter(int32_t fileType, int encoder, int qualityStep)
    : fileType_(ContainerEncoders::fileType(fileType)), qualityStep_(std::clamp(qualityStep, 0, 6)) {
    framesLastOneTick_ = true;
    if (encoder >= 0 && encoder < int(ContainerEncoders::all().size()))
        encoder_ = &ContainerEncoders::all()[size_t(encoder)];
}

ContainerWriter::~ContainerWriter() {
    const std::string path = fileName();
    release(headerWritten());
    if (!path.empty()) settleMarker(path);
}

bool ContainerWriter::accepts(const CompressorOptions* options, int frameRate) const {
    (void)options;
    (void)frameRate;
    std::string why;
    const bool usable = usesContainerFile(fileType_.choice) && encoder_ &&
                        (fileType_.choice == kFileTypeMkv || encoder_->mp4) &&
                        ContainerEncoders::installed(int(encoder_ - ContainerEncoders::all().data()), &why);
    if (!usable) std::fprintf(stderr, "vistrel: cannot record %s: %s\n", fileType_.name, why.c_str());
    return usable;
}

std::string ContainerWriter::soundEncoderName(const CompressorOptions* options) const {
    (void)options;
    const std::string sound = fileType_.sound;
    if (sound == "libopus" &&
        std::find(std::begin(kOpusRates), std::end(kOpusRates), audioRate()) == std::end(kOpusRates))
        return {};
    return sound;
}

bool ContainerWriter::open(const std::string& fileName, int frameRate, const CompressorOptions* options, int width,
                           int height) {
    if (!ExternalCodecWriter::open(fileName, frameRate, options, width, height)) return false;
    marker_ = RecordingMarker::create(fileName);
    finished_ = false;
    return true;
}

AVCodecContext* ContainerWriter::openVideoEncoder() {
    if (AVCodecContext* onDevice = openDeviceEncoder()) return onDevice;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_->software);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!context) return nullptr;
    describePictures(context);
    context->pix_fmt = pictureFormat(codec);
    AVDictionary* settings = nullptr;
    const int quality = encoder_->qualityByStep[qualityStep_];
    if (std::string(encoder_->qualityOption) == "qscale") {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * quality;
    } else {
        av_dict_set_int(&settings, encoder_->qualityOption, quality, 0);
    }
    if (*encoder_->speedOption) av_dict_set(&settings, encoder_->speedOption, encoder_->speed, 0);
    if (codec->id == AV_CODEC_ID_HEVC) av_dict_set(&settings, "x265-params", "log-level=error", 0);
    const int opened = avcodec_open2(context, codec, &settings);
    av_dict_free(&settings);
    if (opened < 0) {
        std::fprintf(stderr, "vistrel: the %s encoder refuses %d x %d at %d fps\n", encoder_->software, width_, height_,
                     frameRate_);
        avcodec_free_context(&context);
    }
    return context;
}

// The encoder's VA-API form where a device works here, at the quality step's fixed quantiser;
// else nullptr, and a line says that the software encoder records in its place.
AVCodecContext* ContainerWriter::openDeviceEncoder() {
    if (!*encoder_->hardware) return nullptr;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_->hardware);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    std::string why = context ? std::string() : "this FFmpeg has no such encoder";
    if (context) {
        describePictures(context);
        context->pix_fmt = AV_PIX_FMT_VAAPI;
        context->global_quality = encoder_->qualityByStep[qualityStep_];
        why = attachDevice(context);
    }
    if (const int opened = why.empty() ? avcodec_open2(context, codec, nullptr) : 0; opened < 0)
        why = "the encoder refuses " + std::to_string(width_) + " x " + std::to_string(height_) + " (" +
              errorText(opened) + ")";
    if (why.empty()) return context;
    avcodec_free_context(&context);
    std::fprintf(stderr, "vistrel: %s cannot record: %s; %s records %s in software\n", encoder_->hardware, why.c_str(),
                 encoder_->software, encoder_->name);
    return nullptr;
}

// What every encoder of the file is told of its pictures.
void ContainerWriter::describePictures(AVCodecContext* context) const {
    context->width = width_;
    context->height = height_;
    context->time_base = AVRational{1, frameRate_};
    context->framerate = AVRational{frameRate_, 1};
    // A key frame every second: each MP4 fragment and Matroska cluster starts with one.
    context->gop_size = frameRate_;
    // Pictures leave the encoder in their own order: no reordering delay moves them against the sound.
    context->max_b_frames = 0;
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

int ContainerWriter::idleCodecId() const {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder_->software);
    return codec ? codec->id : AV_CODEC_ID_NONE;
}

void ContainerWriter::addMuxerOptions(AVDictionary** options) const {
    if (fileType_.choice == kFileTypeMp4) {
        // A fragment at each key frame, the index of each in front of its pictures: a cut file
        // keeps every fragment before the cut.
        av_dict_set(options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
    } else {
        av_dict_set(options, "cluster_time_limit", "1000", 0);
    }
    // What the muxer has finished goes to the file at once, not when FFmpeg's buffer fills.
    av_dict_set(options, "flush_packets", "1", 0);
}

bool ContainerWriter::writeFrame(const uint8_t* pixels, int* samplesWritten, int* bytesWritten) {
    const std::vector<uint8_t>* jpeg = std::exchange(cameraJpeg_, nullptr);
    if (!takesCameraJpegs() || !jpeg || jpeg->empty())
        return ExternalCodecWriter::writeFrame(pixels, samplesWritten, bytesWritten);
    int samples = 0;
    int bytes = 0;
    const bool ok = usable_ && startFile() && writeVideoPacket(jpeg->data(), int(jpeg->size()), true, &samples, &bytes);
    if (samplesWritten) *samplesWritten = samples;
    if (bytesWritten) *bytesWritten = bytes;
    if (!ok) {
        usable_ = false;
        return false;
    }
    ++frameCount_;
    return true;
}

void ContainerWriter::close() {
    const std::string path = fileName();
    // After a failed write (a full disk) what the file holds is still completed where it can be.
    if (usable())
        ExternalCodecWriter::close();
    else
        release(headerWritten());
    if (!path.empty()) settleMarker(path);
}

bool ContainerWriter::finishFile(const std::string& path) {
    if (fileType_.choice == kFileTypeMp4) {
        const ContainerRemux::Result plain = ContainerRemux::rewrite(path, ContainerRemux::Kind::Mp4);
        if (plain.outcome != ContainerRemux::Result::Outcome::Done) {
            // The fragmented file is whole and plays; the next start or --repair tries again.
            std::fprintf(stderr, "vistrel: %s stays fragmented: %s\n", path.c_str(), plain.message.c_str());
            return false;
        }
    }
    finished_ = true;
    return true;
}

// The marker goes once the file is whole, or when there is no file (it was never begun).
void ContainerWriter::settleMarker(const std::string& path) {
    if (marker_ && (finished_ || !fileExists(path))) marker_->remove();
    marker_.reset();
}

std::unique_ptr<ExternalCodecWriter> makeRecordingWriter(const AppSettings& settings) {
    const int32_t fileType = loadShared(settings.file_type);
    if (!usesContainerFile(fileType)) return std::make_unique<ExternalCodecWriter>();
    return std::make_unique<ContainerWriter>(fileType, ContainerEncoders::effective(fileType, settings.file_encoder),
                                             settings.codec_quality);
}

}  // namespace vistrel
