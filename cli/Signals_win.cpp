// Ctrl-C and Ctrl-Break on a Windows console, and the console window closed,
// the user logging off and the system shutting down. The system calls the
// control handler on a thread of its own; all the handler does is note the
// exit status and signal an event. The watcher thread waits for that event
// and hands the stop on as an ordinary call, as the POSIX watcher does with
// SIGINT, SIGHUP and SIGTERM.
//
// After a close, log-off or shutdown event Windows ends the process as soon
// as the handler returns (and after about 5 s in any case), so the handler
// does not return at once: it gives the stop that time to send 8F 01, remove
// a partial upload and end the process with its own exit status.
#include <windows.h>

#include <atomic>
#include <thread>

#include "cli/Signals.h"

namespace {

// Exit statuses as a POSIX shell reports the matching signals.
constexpr int kInterrupted = 130;  // Ctrl-C, Ctrl-Break: SIGINT
constexpr int kClosed = 129;       // the console window closed: SIGHUP
constexpr int kEnded = 143;        // log-off, shutdown: SIGTERM

// How long the handler holds the process after a close, log-off or shutdown
// event: within the 5 s that Windows gives before it ends the process.
constexpr DWORD kGraceMs = 4500;

// The handler has no way to reach an object: it gets the event from here.
// Set once, before any thread exists, and never changed.
HANDLE g_stopRequested = nullptr;  // auto reset: one wake-up per event
std::atomic<int> g_status{kInterrupted};  // the exit status of the last event
std::atomic<int> g_watchers{0};           // CStopSignals alive: a stop has somewhere to go

// The exit status that a console event calls for; 0 for one that is not ours.
int ConsoleEventStatus(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            return kInterrupted;
        case CTRL_CLOSE_EVENT:
            return kClosed;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            return kEnded;
        default:
            return 0;
    }
}

BOOL WINAPI OnConsoleControl(DWORD type) {
    const int status = ConsoleEventStatus(type);
    if (status == 0) return FALSE;  // the default
    // Nothing runs that needs stopping: the default ends the process at once.
    if (status != kInterrupted && g_watchers.load() == 0) return FALSE;
    g_status.store(status);
    SetEvent(g_stopRequested);
    // The process ends under this wait once the stop has run its course.
    if (status != kInterrupted) Sleep(kGraceMs);
    return TRUE;
}

}  // namespace

void BlockStopSignals() {
    // From here on a Ctrl-C no longer ends the process; it waits for the
    // watcher, as a blocked signal would.
    if (g_stopRequested != nullptr) return;
    g_stopRequested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (g_stopRequested != nullptr) SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

struct CStopSignals::Watcher {
    std::function<void(int)> onSignal;
    HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread;

    ~Watcher() {
        if (end != nullptr) CloseHandle(end);
    }

    void Run() const {
        const HANDLE waits[2] = {end, g_stopRequested};
        const DWORD count = g_stopRequested != nullptr ? 2 : 1;
        while (WaitForMultipleObjects(count, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
            onSignal(g_status.load());
        }
    }
};

CStopSignals::CStopSignals(std::function<void(int status)> onSignal)
    : m_watcher(std::make_unique<Watcher>()) {
    m_watcher->onSignal = std::move(onSignal);
    m_watcher->thread = std::thread([watcher = m_watcher.get()] { watcher->Run(); });
    ++g_watchers;
}

CStopSignals::~CStopSignals() {
    --g_watchers;
    SetEvent(m_watcher->end);
    m_watcher->thread.join();
}
