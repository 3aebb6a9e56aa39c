/*
 * Asks the sound server for its capture sources and its default source, over a connection made for
 * one call and dropped after it. Both public functions go through queryServer, which connects,
 * sends two requests and then turns the main loop on the calling thread until the callbacks have
 * filled the ServerQuery. The callbacks therefore run inside runUntil on that same thread, and the
 * query's fields need no lock.
 */
#include "sound/SoundSourceList.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <thread>

namespace vistrel {

namespace {

// Applies to each runUntil call by itself: connecting may take three seconds and the answers
// another three.
constexpr auto kServerTimeout = std::chrono::seconds(3);

// One short-lived connection to the server, driven by hand until a query is answered.
struct ServerQuery {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::vector<SoundSourceInfo> sources;
    std::string defaultSource;
    int pending = 0;

    ~ServerQuery() {
        // The context goes first because it still uses the loop's API while it disconnects.
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        if (loop) pa_mainloop_free(loop);
    }

    // Runs the loop until `done` or the time-out; false on time-out or a failed connection.
    template <typename Done>
    bool runUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kServerTimeout;
        while (!done()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) return false;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // The loop is polled without blocking, so that the deadline is looked at even when the
            // server stays silent; the short sleep keeps an idle wait from using a whole core.
            if (pa_mainloop_iterate(loop, 0, nullptr) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    bool connect(std::string& error) {
        loop = pa_mainloop_new();
        if (!loop) return error = kNoSoundServer, false;
        context = pa_context_new(pa_mainloop_get_api(loop), "Vistrel");
        if (!context) return error = kNoSoundServer, false;
        // A recording program must not start a sound server the desktop does not run.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            !runUntil([this] { return pa_context_get_state(context) == PA_CONTEXT_READY; })) {
            error = kNoSoundServer;
            return false;
        }
        return true;
    }
};

void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* query = static_cast<ServerQuery*>(data);
    // The call that ends the list carries no source, so `info` must not be read before this test.
    if (eol) {
        --query->pending;
        return;
    }
    query->sources.push_back({info->name, info->description ? info->description : info->name,
                              int(info->sample_spec.rate), int(info->sample_spec.channels)});
}

void onServer(pa_context*, const pa_server_info* info, void* data) {
    auto* query = static_cast<ServerQuery*>(data);
    if (info && info->default_source_name) query->defaultSource = info->default_source_name;
    --query->pending;
}

bool queryServer(ServerQuery& query, std::string& error) {
    if (!query.connect(error)) return false;
    // Set before the requests go out; each callback takes one off at its end, and zero means that
    // both have finished.
    query.pending = 2;
    pa_operation* sources = pa_context_get_source_info_list(query.context, onSource, &query);
    pa_operation* server = pa_context_get_server_info(query.context, onServer, &query);
    const bool answered = sources && server && query.runUntil([&query] { return query.pending == 0; });
    if (sources) pa_operation_unref(sources);
    if (server) pa_operation_unref(server);
    if (!answered) error = kNoSoundServer;
    return answered;
}

}  // namespace

bool listSoundSources(std::vector<SoundSourceInfo>& sources, std::string& error) {
    ServerQuery query;
    if (!queryServer(query, error)) return false;
    sources = std::move(query.sources);
    return true;
}

bool findSoundSource(const std::string& name, SoundSourceInfo& found, std::string& error) {
    ServerQuery query;
    if (!queryServer(query, error)) return false;
    const std::string wanted = name == "default" ? query.defaultSource : name;
    for (const SoundSourceInfo& source : query.sources) {
        if (source.name == wanted) {
            found = source;
            return true;
        }
    }
    // Reached only when the server answered, so this key differs from the one for a silent server;
    // `found` is left as it was.
    error = kSoundSourceNotFound;
    return false;
}

}  // namespace vistrel
