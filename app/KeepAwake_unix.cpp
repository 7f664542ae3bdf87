// logind's Inhibit("sleep", who, why, "block") on the system bus hands back a
// descriptor; the lock lasts until it is closed. libsystemd is loaded when it
// is there, so that the programs need it neither to build nor to run.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "app/KeepAwake.h"

namespace {

struct SdBusError {  // sd_bus_error
    const char* name;
    const char* message;
    int needsFree;
};

struct SdBus {
    using OpenSystem = int (*)(void** bus);
    using CallMethod = int (*)(void* bus, const char* destination, const char* path,
                               const char* interface, const char* member, SdBusError* error,
                               void** reply, const char* types, ...);
    using Read = int (*)(void* message, const char* types, ...);
    using Unref = void* (*)(void*);
    using ErrorFree = void (*)(SdBusError*);

    OpenSystem openSystem = nullptr;
    CallMethod callMethod = nullptr;
    Read read = nullptr;
    Unref messageUnref = nullptr;
    Unref busUnref = nullptr;
    ErrorFree errorFree = nullptr;

    bool Load() {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        openSystem = reinterpret_cast<OpenSystem>(::dlsym(library, "sd_bus_open_system"));
        callMethod = reinterpret_cast<CallMethod>(::dlsym(library, "sd_bus_call_method"));
        read = reinterpret_cast<Read>(::dlsym(library, "sd_bus_message_read"));
        messageUnref = reinterpret_cast<Unref>(::dlsym(library, "sd_bus_message_unref"));
        busUnref = reinterpret_cast<Unref>(::dlsym(library, "sd_bus_unref"));
        errorFree = reinterpret_cast<ErrorFree>(::dlsym(library, "sd_bus_error_free"));
        return openSystem && callMethod && read && messageUnref && busUnref && errorFree;
    }
};

// The inhibitor's descriptor, or -1 when there is no logind to ask.
int TakeSleepLock(const char* why) {
    static SdBus sd;
    static const bool loaded = sd.Load();
    if (!loaded) return -1;
    void* bus = nullptr;
    if (sd.openSystem(&bus) < 0) return -1;
    SdBusError error{nullptr, nullptr, 0};
    void* reply = nullptr;
    int lock = -1;
    if (sd.callMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                      "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "sleep",
                      "cartloader", why, "block") >= 0) {
        int fd = -1;
        // The reply owns its descriptor: keep a copy of our own.
        if (sd.read(reply, "h", &fd) >= 0 && fd >= 0) lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    }
    sd.errorFree(&error);
    if (reply != nullptr) sd.messageUnref(reply);
    sd.busUnref(bus);
    return lock;
}

}  // namespace

CKeepAwake::CKeepAwake(const char* why) : m_lock(TakeSleepLock(why)) {}

CKeepAwake::~CKeepAwake() {
    if (m_lock >= 0) ::close(m_lock);
}
