// logind's Inhibit("sleep", who, why, "block") on the system bus hands back a
// descriptor; the lock lasts until it is closed. libsystemd is loaded when it
// is there, so that the programs need it neither to build nor to run. The
// call runs on a thread of its own with a bound of its own: a guard that ends
// before the bus has answered closes the descriptor when it comes.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "core/KeepAwake.h"

struct CSleepLock {
    std::mutex mutex;
    int fd = -1;         // the inhibitor's descriptor, once given
    bool ended = false;  // the guard has gone
};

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
    using SetTimeout = int (*)(void* bus, uint64_t usec);

    OpenSystem openSystem = nullptr;
    CallMethod callMethod = nullptr;
    Read read = nullptr;
    Unref messageUnref = nullptr;
    Unref busUnref = nullptr;
    ErrorFree errorFree = nullptr;
    SetTimeout setMethodCallTimeout = nullptr;  // libsystemd 239 on; optional

    bool Load() {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        openSystem = reinterpret_cast<OpenSystem>(::dlsym(library, "sd_bus_open_system"));
        callMethod = reinterpret_cast<CallMethod>(::dlsym(library, "sd_bus_call_method"));
        read = reinterpret_cast<Read>(::dlsym(library, "sd_bus_message_read"));
        messageUnref = reinterpret_cast<Unref>(::dlsym(library, "sd_bus_message_unref"));
        busUnref = reinterpret_cast<Unref>(::dlsym(library, "sd_bus_unref"));
        errorFree = reinterpret_cast<ErrorFree>(::dlsym(library, "sd_bus_error_free"));
        setMethodCallTimeout =
            reinterpret_cast<SetTimeout>(::dlsym(library, "sd_bus_set_method_call_timeout"));
        return openSystem && callMethod && read && messageUnref && busUnref && errorFree;
    }
};

// The longest the bus may take to answer (its own default is 25 s).
constexpr uint64_t kBusCallUs = 3'000'000;

SdBus& Systemd() {
    static SdBus sd;
    return sd;
}

bool SystemdLoaded() {
    static const bool loaded = Systemd().Load();
    return loaded;
}

// The inhibitor's descriptor, or -1 when there is no logind to ask.
int TakeSleepLock(const char* why) {
    SdBus& sd = Systemd();
    void* bus = nullptr;
    if (sd.openSystem(&bus) < 0) return -1;
    if (sd.setMethodCallTimeout != nullptr) (void)sd.setMethodCallTimeout(bus, kBusCallUs);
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

CKeepAwake::CKeepAwake(const char* why) {
    if (!SystemdLoaded()) return;
    auto lock = std::make_shared<CSleepLock>();
    try {
        std::thread([lock, reason = std::string(why)] {
            const int fd = TakeSleepLock(reason.c_str());
            const std::lock_guard guard(lock->mutex);
            if (lock->ended) {
                if (fd >= 0) ::close(fd);
                return;
            }
            lock->fd = fd;
        }).detach();
        m_lock = std::move(lock);
    } catch (const std::system_error&) {
        // No thread to ask with: the transfer runs without the lock.
    }
}

CKeepAwake::~CKeepAwake() {
    if (!m_lock) return;
    const std::lock_guard guard(m_lock->mutex);
    m_lock->ended = true;
    if (m_lock->fd >= 0) ::close(m_lock->fd);
    m_lock->fd = -1;
}
