#include "camera/sdk/gphoto/GphotoSharedState.h"

#include <dlfcn.h>
#include <gphoto2/gphoto2-setting.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vistrel {

namespace {

// Recursive: libltdl's directory walk calls back into libgphoto2, which loads each file it finds.
std::recursive_mutex& sharedStateMutex() {
    static auto* mutex = new std::recursive_mutex;  // kept to the end: drivers unload from static destructors
    return *mutex;
}

std::atomic<uint64_t> lockedCalls{0};

// The library's own definition of `name`, the next one after ours.
template <typename Function>
Function next(Function& cached, const char* name) {
    if (!cached) {
        cached = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
        if (!cached) {
            std::fprintf(stderr, "vistrel: %s not found in libgphoto2's libraries\n", name);
            std::abort();
        }
    }
    return cached;
}

// Calls the library's `name` under the lock; `cached` keeps its address.
template <typename Function, typename... Args>
auto locked(Function& cached, const char* name, Args... args) {
    std::lock_guard lock(sharedStateMutex());
    ++lockedCalls;
    return next(cached, name)(args...);
}

}  // namespace

uint64_t gphotoSharedStateCallsLocked() { return lockedCalls.load(); }

}  // namespace vistrel

// libltdl's interface as libgphoto2 calls it (the handle's type is private to libltdl).
extern "C" {
struct lt__handle;
using lt_dlhandle = lt__handle*;
using LtFileCallback = int (*)(const char* filename, void* data);

int lt_dlinit() {
    static int (*real)() = nullptr;
    return vistrel::locked(real, "lt_dlinit");
}

int lt_dlexit() {
    static int (*real)() = nullptr;
    return vistrel::locked(real, "lt_dlexit");
}

int lt_dladdsearchdir(const char* folder) {
    static int (*real)(const char*) = nullptr;
    return vistrel::locked(real, "lt_dladdsearchdir", folder);
}

int lt_dlforeachfile(const char* path, LtFileCallback callback, void* data) {
    static int (*real)(const char*, LtFileCallback, void*) = nullptr;
    return vistrel::locked(real, "lt_dlforeachfile", path, callback, data);
}

lt_dlhandle lt_dlopenext(const char* file) {
    static lt_dlhandle (*real)(const char*) = nullptr;
    return vistrel::locked(real, "lt_dlopenext", file);
}

void* lt_dlsym(lt_dlhandle handle, const char* name) {
    static void* (*real)(lt_dlhandle, const char*) = nullptr;
    return vistrel::locked(real, "lt_dlsym", handle, name);
}

const char* lt_dlerror() {
    static const char* (*real)() = nullptr;
    return vistrel::locked(real, "lt_dlerror");
}

int lt_dlclose(lt_dlhandle handle) {
    static int (*real)(lt_dlhandle) = nullptr;
    return vistrel::locked(real, "lt_dlclose", handle);
}

int gp_setting_get(char* id, char* key, char* value) {
    static int (*real)(char*, char*, char*) = nullptr;
    return vistrel::locked(real, "gp_setting_get", id, key, value);
}

int gp_setting_set(char* id, char* key, char* value) {
    static int (*real)(char*, char*, char*) = nullptr;
    return vistrel::locked(real, "gp_setting_set", id, key, value);
}
}
