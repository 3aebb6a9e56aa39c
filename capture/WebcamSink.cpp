/*
 * Publishes a PipeWire video source and feeds it from the recording, an idle feed or a still card.
 * publish builds the loop, connection and stream, then waits for callbacks to report the node.
 * Pictures pass through post into a mailbox and wake the loop, which triggers onProcess to convert
 * the newest one into a stream buffer; a timer triggers the same path for the card. The node's
 * mutex protects the PipeWire objects, the mailbox's mutex the pictures handed over, and atomics
 * carry the state between threads. Teardown stops the loop before it destroys what the callbacks
 * use.
 */
#include "capture/WebcamSink.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace vistrel {

namespace {

constexpr auto kPublishWait = std::chrono::seconds(5);
constexpr int kMinBuffers = 2;
constexpr int kMaxBuffers = 8;
constexpr int kWantedBuffers = 4;

// The formats offered, one fixed entry each, in the order readers should prefer them.
struct OfferedFormat {
    WebcamFormat format;
    spa_video_format spaFormat;
};
constexpr OfferedFormat kOffered[] = {
    {WebcamFormat::Yuy2, SPA_VIDEO_FORMAT_YUY2},
    {WebcamFormat::I420, SPA_VIDEO_FORMAT_I420},
};

// PipeWire has to be initialised before its other calls, while publish may run many times and for
// several sinks.
void initPipeWireOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The card shown while no camera feeds the node, unless the front end gives one: a grey
// camera, struck through, on dark grey.
std::vector<uint8_t> defaultCard(PictureSize size) {
    std::vector<uint32_t> words(static_cast<size_t>(size.width) * size.height, 0x202020);
    // At 320 by 180 the unit is 15: the body reaches 44 pixels to either side of the centre and 29
    // above and below, and the lens has a radius of about 21. The stroke is drawn last, over both,
    // along the diagonal where dx + dy is near 0, rising to the right.
    const int cx = size.width / 2, cy = size.height / 2, unit = size.height / 12;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            const int dx = x - cx, dy = y - cy;
            const bool body = dx > -3 * unit && dx < 3 * unit && dy > -2 * unit && dy < 2 * unit;
            const bool lens = dx * dx + dy * dy < unit * unit * 2;
            const bool stroke = std::abs(dx + dy) < unit / 3 && std::abs(dx) < 4 * unit;
            uint32_t& word = words[static_cast<size_t>(y) * size.width + x];
            if (body) word = lens ? 0x202020 : 0x909090;
            if (stroke) word = 0xC03030;
        }
    }
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace

// The listeners the loop calls back through, and their tables.
struct WebcamSink::Hooks {
    // These hooks link into PipeWire's listener lists, so they have to stay at one address while
    // the objects they listen to exist.
    spa_hook core{};
    spa_hook stream{};
    spa_hook registry{};

    static WebcamSink* self(void* data) { return static_cast<WebcamSink*>(data); }

    // The table is static because PipeWire keeps a pointer to it rather than a copy. The same
    // holds for the two tables below.
    static const pw_core_events* coreEvents() {
        static const pw_core_events events = [] {
            pw_core_events e{};
            e.version = PW_VERSION_CORE_EVENTS;
            e.error = [](void* data, uint32_t id, int, int result, const char*) {
                self(data)->onServerError(id, result);
            };
            return e;
        }();
        return &events;
    }
    static const pw_stream_events* streamEvents() {
        static const pw_stream_events events = [] {
            pw_stream_events e{};
            e.version = PW_VERSION_STREAM_EVENTS;
            e.state_changed = [](void* data, pw_stream_state, pw_stream_state state, const char*) {
                self(data)->onStateChanged(state);
            };
            e.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
                // Other parameters are announced through this event too; just the format matters
                // here, as it decides the buffers' size.
                if (id == SPA_PARAM_Format) self(data)->onFormatChanged(param);
            };
            e.process = [](void* data) { self(data)->onProcess(); };
            return e;
        }();
        return &events;
    }
    static const pw_registry_events* registryEvents() {
        static const pw_registry_events events = [] {
            pw_registry_events e{};
            e.version = PW_VERSION_REGISTRY_EVENTS;
            e.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
                self(data)->onGlobal(id, type, props);
            };
            e.global_remove = [](void* data, uint32_t id) { self(data)->onGlobalRemoved(id); };
            return e;
        }();
        return &events;
    }
};

WebcamSink::WebcamSink() : hooks_(std::make_unique<Hooks>()) {}

WebcamSink::~WebcamSink() { teardown(); }

bool WebcamSink::publish(const Options& options, std::string& error) {
    // teardown takes the node's mutex itself, so it has to finish before the lock below: the mutex
    // is not recursive.
    teardown();
    initPipeWireOnce();
    std::lock_guard<std::mutex> node(nodeMutex_);
    return start(options, error);
}

// With the node's mutex held.
bool WebcamSink::start(const Options& options, std::string& error) {
    // The loop thread reads these options without a lock. That works because they change here,
    // before the new loop starts and after the old one has stopped.
    options_ = options;
    lost_.store(false);
    {
        std::lock_guard<std::mutex> lock(mailboxMutex_);
        // A card set before publish is kept; the default fills in when there is none.
        if (card_.words.empty()) card_ = Picture{defaultCard({320, 180}), {320, 180}, false, {}};
    }
    loop_ = pw_thread_loop_new("vistrel-webcam", nullptr);
    if (!loop_) {
        error = "the webcam's PipeWire loop could not be made";
        return false;
    }
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
        error = "the webcam's PipeWire loop could not be started";
        release();
        return false;
    }
    // The loop's thread is already running, so the objects it shares are created with its lock
    // held.
    pw_thread_loop_lock(loop_);
    const bool ok = connectStream(options, error);
    // release stops the loop, which joins its thread; with the lock still held that would
    // deadlock, so the unlock comes first.
    pw_thread_loop_unlock(loop_);
    if (!ok) release();
    return ok;
}

// With the loop locked: the server, the node and its wait for the server's answer.
bool WebcamSink::connectStream(const Options& options, std::string& error) {
    // Any failure from here on returns with the objects made so far left in place; start then has
    // release destroy them.
    core_ = pw_context_connect(context_, nullptr, 0);
    if (!core_) {
        error = std::string("no PipeWire server to share the webcam on (") + std::strerror(errno) + ")";
        return false;
    }
    pw_core_add_listener(core_, &hooks_->core, Hooks::coreEvents(), this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry_, &hooks_->registry, Hooks::registryEvents(), this);
    pw_loop* loop = pw_thread_loop_get_loop(loop_);
    // Signalling an event is the one loop call that post makes from a feed's thread, as it needs
    // no loop lock. The timer stays unarmed until the node is published.
    frameEvent_ = pw_loop_add_event(
        loop, [](void* data, uint64_t) { static_cast<WebcamSink*>(data)->onFrameReady(); }, this);
    cardTimer_ = pw_loop_add_timer(
        loop, [](void* data, uint64_t) { static_cast<WebcamSink*>(data)->onCardTimer(); }, this);

    const std::string description = options.cameraName.empty() ? "Vistrel" : "Vistrel " + options.cameraName;
    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_MEDIA_CLASS,
        "Video/Source", PW_KEY_NODE_NAME, "vistrel", PW_KEY_NODE_DESCRIPTION, description.c_str(), nullptr);
    stream_ = pw_stream_new(core_, "vistrel", props);
    if (!stream_) {
        error = "the PipeWire server refused the webcam's node";
        return false;
    }
    pw_stream_add_listener(stream_, &hooks_->stream, Hooks::streamEvents(), this);

    // The format objects are built inside this buffer and params points into it, so it has to live
    // until the stream is connected.
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    std::vector<const spa_pod*> params;
    spa_rectangle size{static_cast<uint32_t>(options.size.width), static_cast<uint32_t>(options.size.height)};
    spa_fraction rate{static_cast<uint32_t>(options.fps), 1};
    for (const OfferedFormat& offered : kOffered) {
        params.push_back(static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw),
            SPA_FORMAT_VIDEO_format, SPA_POD_Id(offered.spaFormat), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate))));
    }
    // As driver the node starts its own cycles, which is why the loop's callbacks trigger the
    // processing. Mapped buffers give onProcess a plain pointer to write through. Without the
    // real-time flag, process runs on the loop's thread.
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS);
    if (pw_stream_connect(stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY, flags, params.data(),
                          static_cast<uint32_t>(params.size())) < 0) {
        error = "the PipeWire server refused the webcam's node";
        return false;
    }
    // The node exists once the server has answered: wait for that, or for its refusal.
    const auto until = std::chrono::steady_clock::now() + kPublishWait;
    // The timed wait gives up the loop's lock, so that the callbacks can run and set these flags;
    // onStateChanged and onServerError signal it. It also returns after a second without a signal,
    // so the deadline is checked again even when the server stays silent.
    while (!published_.load() && !lost_.load() && std::chrono::steady_clock::now() < until)
        pw_thread_loop_timed_wait(loop_, 1);
    if (!published_.load()) {
        error = "the PipeWire server did not take the webcam's node";
        return false;
    }
    // The period is split into whole seconds and nanoseconds: 30 fps gives 0 s and 33333333 ns, 1
    // fps gives 1 s and 0 ns. The rate must be above 0. The timer then repeats until release,
    // whether or not the card is shown.
    const double interval = 1.0 / options.fps;
    timespec period{static_cast<time_t>(interval), static_cast<long>((interval - static_cast<long>(interval)) * 1e9)};
    pw_loop_update_timer(loop, cardTimer_, &period, &period, false);
    return true;
}

void WebcamSink::withdraw() { teardown(); }

void WebcamSink::teardown() {
    std::lock_guard<std::mutex> node(nodeMutex_);
    release();
}

void WebcamSink::release() {
    // Stopping the loop first ensures that its thread runs no callback during the destruction. The
    // rest goes in reverse order of dependence: sources and stream, registry, connection, context
    // and last the loop. Each pointer is tested, so a half-finished start or a second call is
    // fine. The caller must not hold the loop's lock.
    if (loop_) pw_thread_loop_stop(loop_);
    pw_loop* loop = loop_ ? pw_thread_loop_get_loop(loop_) : nullptr;
    if (frameEvent_) pw_loop_destroy_source(loop, frameEvent_);
    if (cardTimer_) pw_loop_destroy_source(loop, cardTimer_);
    if (stream_) pw_stream_destroy(stream_);
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
    frameEvent_ = cardTimer_ = nullptr;
    stream_ = nullptr;
    registry_ = nullptr;
    core_ = nullptr;
    context_ = nullptr;
    loop_ = nullptr;
    published_.store(false);
    streaming_.store(false);
    publicNodeId_.store(0);
    // The links were learnt over the connection just closed, and their removals would no longer be
    // reported.
    std::lock_guard<std::mutex> lock(readersMutex_);
    links_.clear();
}

int WebcamSink::readers() const {
    // 0 stands for no node, so nothing is counted before the server has given an id.
    const uint32_t node = publicNodeId_.load();
    if (node == 0) return 0;
    std::lock_guard<std::mutex> lock(readersMutex_);
    // A set counts a reader with several links once: links 41 to 60, 41 to 60 and 41 to 72 make
    // two readers of node 41.
    std::set<uint32_t> inputs;
    for (const auto& [id, link] : links_)
        if (link.first == node) inputs.insert(link.second);
    return static_cast<int>(inputs.size());
}

void WebcamSink::setCard(std::vector<uint8_t> words, PictureSize size) {
    std::lock_guard<std::mutex> lock(mailboxMutex_);
    card_ = Picture{std::move(words), size, false, {}};
    // The loop takes its own copy at its next cycle, so it converts the card without holding the
    // mutex.
    cardChanged_ = true;
}

void WebcamSink::showCard() { cardShown_.store(true); }

void WebcamSink::setQueuedHook(std::function<void(std::chrono::steady_clock::time_point)> hook) {
    // The loop reads the hook without a lock, so it has to be set before publish.
    queuedHook_ = std::move(hook);
}

bool WebcamSink::begin(PictureSize size, int, bool bottomUp) {
    // Stored for the writes that follow, whose frames carry no size of their own here. The idle
    // feed is shut out before the card is taken down.
    inputSize_ = size;
    inputBottomUp_ = bottomUp;
    recordingFeeds_.store(true);
    cardShown_.store(false);
    return true;
}

bool WebcamSink::write(const SinkFrame& frame) {
    post(frame.pixels, inputSize_, inputBottomUp_, frame.pictureTime);
    return true;
}

// The recording ended: without a feed of its own the card stands until the next recording (the
// camera may have gone); with one, that feed's next picture follows the recording's last.
void WebcamSink::end() {
    recordingFeeds_.store(false);
    if (!idleFeed_.load()) cardShown_.store(true);
}

void WebcamSink::writeIdle(const uint8_t* words, PictureSize size, bool bottomUp,
                           std::chrono::steady_clock::time_point time) {
    if (recordingFeeds_.load()) return;
    cardShown_.store(false);
    post(words, size, bottomUp, time);
}

// Only one feed at a time gets the node's mutex; a second one (at a recording's start or end),
// like a publish or withdraw meanwhile, loses its frame instead of waiting.
void WebcamSink::post(const uint8_t* words, PictureSize size, bool bottomUp,
                      std::chrono::steady_clock::time_point time) {
    // Without a reader the frame is ignored and not counted as dropped.
    if (!streaming_.load() || size.empty()) return;
    std::unique_lock<std::mutex> node(nodeMutex_, std::try_to_lock);
    if (!node.owns_lock() || !loop_) {
        dropped_.fetch_add(1);
        return;
    }
    // The caller's picture must hold four bytes a pixel without row padding: 1280 by 720 takes
    // 3686400 bytes. Holding the node's mutex makes this the sole writer of incoming_, so the long
    // copy needs no mailbox lock. The buffers circulate by swapping, so their memory is reused.
    const size_t bytes = static_cast<size_t>(size.width) * size.height * 4;
    incoming_.words.resize(bytes);
    std::memcpy(incoming_.words.data(), words, bytes);
    incoming_.size = size;
    incoming_.bottomUp = bottomUp;
    incoming_.time = time;
    {
        std::lock_guard<std::mutex> lock(mailboxMutex_);
        // A picture still marked fresh was never taken by the loop; the swap moves it to
        // incoming_, where the next frame overwrites it.
        if (readyFresh_) dropped_.fetch_add(1);
        std::swap(incoming_, ready_);
        readyFresh_ = true;
    }
    // The node's mutex is still held, so release cannot destroy the loop or the event during this
    // call.
    pw_loop_signal_event(pw_thread_loop_get_loop(loop_), frameEvent_);
}

// --- the loop's side ---

bool WebcamSink::takeNewest() {
    std::lock_guard<std::mutex> lock(mailboxMutex_);
    // The card is copied on the first cycle and after a change, not at every frame.
    if (cardChanged_ || loopCard_.words.empty()) {
        loopCard_ = card_;
        cardChanged_ = false;
    }
    if (!readyFresh_) return false;
    // The picture used before goes back to ready_ for reuse, and the cleared mark keeps it from
    // being taken again. Without a fresh picture working_ stays as it was and can be sent once
    // more.
    std::swap(ready_, working_);
    readyFresh_ = false;
    workingValid_ = true;
    return true;
}

void WebcamSink::onFrameReady() {
    // The readers may have left since post signalled. Signals that arrive close together can merge
    // into one call, which is enough because the mailbox holds just the newest picture.
    if (streaming_.load()) pw_stream_trigger_process(stream_);
}

void WebcamSink::onCardTimer() {
    // With the card hidden the timer does nothing, and the arriving pictures set the pace.
    if (streaming_.load() && cardShown_.load()) pw_stream_trigger_process(stream_);
}

void WebcamSink::onProcess() {
    // Null means that no buffer is free, for instance because the readers still hold them. The
    // mailbox is left untouched, so a later cycle can still take its picture.
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (!buffer) {
        dropped_.fetch_add(1);
        return;
    }
    takeNewest();
    // A recording's begin hides the card before its first picture arrives; until some picture has
    // been taken, the card still fills in.
    const bool card = cardShown_.load() || !workingValid_;
    const Picture& picture = card ? loopCard_ : working_;
    spa_buffer* spa = buffer->buffer;
    spa_data& data = spa->datas[0];
    const size_t bytes = WebcamSinkConverter::frameBytes(format_, options_.size);
    if (!data.data || data.maxsize < bytes ||
        !converter_.convert(picture.words.data(), picture.size, picture.bottomUp, format_, options_.size,
                            static_cast<uint8_t*>(data.data))) {
        // A buffer that cannot be filled is queued all the same, marked as empty: a dequeued
        // buffer that is not given back would be missing from the pool.
        data.chunk->size = 0;
        pw_stream_queue_buffer(stream_, buffer);
        dropped_.fetch_add(1);
        return;
    }
    data.chunk->offset = 0;
    data.chunk->size = static_cast<uint32_t>(bytes);
    data.chunk->stride = WebcamSinkConverter::rowBytes(format_, options_.size);
    // The header is present only if the negotiated buffers carry it, as onFormatChanged asks.
    if (auto* header =
            static_cast<spa_meta_header*>(spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->pts = nanosecondsNow();
        header->flags = 0;
        // The count is raised after queueing, so the first buffer gets 0. It carries on across a
        // republish.
        header->seq = static_cast<uint64_t>(queued_.load());
        header->dts_offset = 0;
    }
    pw_stream_queue_buffer(stream_, buffer);
    queued_.fetch_add(1);
    // A card has no capture time, so the hook is left out for it.
    if (queuedHook_ && !card) queuedHook_(picture.time);
}

void WebcamSink::onStateChanged(int state) {
    switch (static_cast<pw_stream_state>(state)) {
        case PW_STREAM_STATE_STREAMING:
            streaming_.store(true);
            break;
        case PW_STREAM_STATE_PAUSED:
            streaming_.store(false);
            // The stream pauses once its node exists and again when streaming stops, so both cases
            // pass here. The node's id is available from this state on, and readers() matches
            // links against it.
            publicNodeId_.store(pw_stream_get_node_id(stream_));
            published_.store(true);
            break;
        case PW_STREAM_STATE_ERROR:
        case PW_STREAM_STATE_UNCONNECTED:
            streaming_.store(false);
            // An unconnected stream counts as lost only if it had been published; an error counts
            // either way, so that a refusal ends the wait in connectStream early.
            if (published_.exchange(false) || state == PW_STREAM_STATE_ERROR) lost_.store(true);
            break;
        default:
            break;
    }
    // Wakes connectStream, which checks the flags again.
    pw_thread_loop_signal(loop_, false);
}

void WebcamSink::onFormatChanged(const void* param) {
    const auto* format = static_cast<const spa_pod*>(param);
    // A null parameter means that the format was cleared; the last one stays until another is
    // agreed on.
    if (!format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(format, &info) < 0) return;
    // The choice has to be stored before the sizes are worked out from it, and onProcess converts
    // to the same format.
    for (const OfferedFormat& offered : kOffered)
        if (offered.spaFormat == info.format) format_ = offered.format;
    const auto bytes = static_cast<int32_t>(WebcamSinkConverter::frameBytes(format_, options_.size));
    const int32_t stride = WebcamSinkConverter::rowBytes(format_, options_.size);
    uint8_t buffer[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[2];
    // Asks for one memory block a buffer, four buffers if possible and two to eight at all, in
    // memory that the processor can write to directly.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(kWantedBuffers, kMinBuffers, kMaxBuffers), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(bytes), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
        SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(stream_, params, 2);
}

// The server itself failing (it went away): the node is gone with it.
void WebcamSink::onServerError(uint32_t id, int result) {
    // Errors on single objects, and other errors of the connection, leave the node's state alone.
    // A broken pipe on the core means that the connection itself is gone.
    if (id != PW_ID_CORE || result != -EPIPE) return;
    streaming_.store(false);
    published_.store(false);
    lost_.store(true);
    pw_thread_loop_signal(loop_, false);
}

void WebcamSink::onGlobal(uint32_t id, const char* type, const void* props) {
    // The registry announces objects of every kind; links alone show who reads whom.
    if (!type || std::strcmp(type, PW_TYPE_INTERFACE_Link) != 0 || !props) return;
    const auto* dict = static_cast<const spa_dict*>(props);
    const char* output = spa_dict_lookup(dict, PW_KEY_LINK_OUTPUT_NODE);
    const char* input = spa_dict_lookup(dict, PW_KEY_LINK_INPUT_NODE);
    if (!output || !input) return;
    std::lock_guard<std::mutex> lock(readersMutex_);
    // Links between other nodes are kept too, since this node's own id may not be known yet;
    // readers() filters them. The ids arrive as decimal text.
    links_[id] = {static_cast<uint32_t>(std::strtoul(output, nullptr, 10)),
                  static_cast<uint32_t>(std::strtoul(input, nullptr, 10))};
}

void WebcamSink::onGlobalRemoved(uint32_t id) {
    std::lock_guard<std::mutex> lock(readersMutex_);
    // Removals are reported for objects of every kind, and erasing an id that is not in the map
    // does nothing.
    links_.erase(id);
}

}  // namespace vistrel
