// Ctrl-C and Ctrl-Break on a Windows console. The system calls the control
// handler on a thread of its own; all the handler does is signal an event.
// The watcher thread waits for that event and hands the stop on as an
// ordinary call, as the POSIX watcher does with SIGINT.
#include <windows.h>

#include <thread>

#include "cli/Signals.h"

namespace {

constexpr int kInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

// The handler has no way to reach an object: it gets the event from here.
// Set once, before any thread exists, and never changed.
HANDLE g_stopRequested = nullptr;  // auto reset: one wake-up per key press

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;  // the default
    SetEvent(g_stopRequested);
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
            onSignal(kInterrupted);
        }
    }
};

CStopSignals::CStopSignals(std::function<void(int status)> onSignal)
    : m_watcher(std::make_unique<Watcher>()) {
    m_watcher->onSignal = std::move(onSignal);
    m_watcher->thread = std::thread([watcher = m_watcher.get()] { watcher->Run(); });
}

CStopSignals::~CStopSignals() {
    SetEvent(m_watcher->end);
    m_watcher->thread.join();
}
