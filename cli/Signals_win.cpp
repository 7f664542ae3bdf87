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
//
// A console program that loads user32 (this one does, through shell32 and
// setupapi) gets no log-off or shutdown event on Windows: the system asks its
// top-level windows instead. A hidden one on a thread of its own answers:
// while something runs it asks Windows to wait (WM_QUERYENDSESSION, with the
// reason in the shutdown screen), and when the session ends anyway
// (WM_ENDSESSION) it stops the run as a shutdown event does, and holds the
// process until the run has ended.
//
// The window's thread is told to end, and waited for, when the program ends
// (in exit(), before ExitProcess). ExitProcess ends every other thread
// wherever it is, and a program that fails at once ends while that thread is
// still setting its window up (loading the display driver and fonts). Under
// wine such a thread is killed in the middle of that work, and a process
// that is then not gone soon enough is killed by wineserver (SIGKILL, status
// 137) in place of ending with its own exit status.
#include <windows.h>

#include <atomic>
#include <thread>

#include "cli/Signals.h"
#include "text/WideText.h"
#include "words/SystemTexts.h"

namespace {

// Exit statuses as a POSIX shell reports the matching signals.
constexpr int kInterrupted = 130;  // Ctrl-C, Ctrl-Break: SIGINT
constexpr int kClosed = 129;       // the console window closed: SIGHUP
constexpr int kEnded = 143;        // log-off, shutdown: SIGTERM

// How long the handler holds the process after a close, log-off or shutdown
// event: within the 5 s that Windows gives before it ends the process.
constexpr DWORD kGraceMs = 4500;

// How long the start waits for the session window to come up, and the end of
// the program for its thread (which takes no longer than the window takes to
// come up). A thread stuck for longer is left to ExitProcess rather than keep
// the program from starting or ending.
constexpr DWORD kSessionEndMs = 10000;

// The handler has no way to reach an object: it gets the event from here.
// Set once, before any thread exists, and never changed.
HANDLE g_stopRequested = nullptr;  // auto reset: one wake-up per event
std::atomic<int> g_status{kInterrupted};  // the exit status of the last event
std::atomic<int> g_watchers{0};           // CStopSignals alive: a stop has somewhere to go
HANDLE g_runEnded = nullptr;              // manual reset: set while no CStopSignals is alive
HANDLE g_sessionEnd = nullptr;            // manual reset: set when the program ends
HANDLE g_sessionReady = nullptr;          // manual reset: set once the session window is there

constexpr const wchar_t* kSessionWindowClass = L"cartloader-cli session";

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

LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            if (g_watchers.load() == 0) return TRUE;
            ShutdownBlockReasonCreate(window, WideFromUtf8(Say(SystemText::CliStopsFirst)).c_str());
            return FALSE;
        case WM_ENDSESSION:
            if (wParam != FALSE && g_watchers.load() > 0) {
                g_status.store(kEnded);
                SetEvent(g_stopRequested);
                // Windows ends the process once this returns.
                WaitForSingleObject(g_runEnded, kGraceMs);
            }
            ShutdownBlockReasonDestroy(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI RunSessionWindow(void*) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = OnSessionMessage;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kSessionWindowClass;
    // Top-level (a message-only window hears no session messages), never shown.
    const HWND window = RegisterClassW(&windowClass) == 0
                            ? nullptr
                            : CreateWindowExW(0, kSessionWindowClass, L"cartloader-cli", WS_OVERLAPPED,
                                              0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    SetEvent(g_sessionReady);  // there, or it cannot be
    if (window == nullptr) return 1;
    // The messages, sent ones too, until the program ends.
    MSG message{};
    while (MsgWaitForMultipleObjects(1, &g_sessionEnd, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    DestroyWindow(window);
    return 0;
}

// The session window's thread, from BlockStopSignals to the end of the
// program, when this object goes: in exit(), on the thread that returned from
// main, before ExitProcess ends the threads that are left.
struct SessionWindowThread {
    HANDLE handle = nullptr;

    SessionWindowThread() = default;
    SessionWindowThread(const SessionWindowThread&) = delete;
    SessionWindowThread& operator=(const SessionWindowThread&) = delete;
    ~SessionWindowThread() {
        if (handle == nullptr) return;
        SetEvent(g_sessionEnd);
        WaitForSingleObject(handle, kSessionEndMs);
        CloseHandle(handle);
    }
};
SessionWindowThread g_sessionWindowThread;

}  // namespace

void BlockStopSignals() {
    // From here on a Ctrl-C no longer ends the process; it waits for the
    // watcher, as a blocked signal would.
    if (g_stopRequested != nullptr) return;
    g_stopRequested = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_runEnded = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    g_sessionEnd = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_sessionReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_stopRequested == nullptr || g_runEnded == nullptr || g_sessionEnd == nullptr ||
        g_sessionReady == nullptr)
        return;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    // The window is up before anything starts that a log-off must stop: one
    // that came while the window was still being made would not be heard.
    g_sessionWindowThread.handle = CreateThread(nullptr, 0, RunSessionWindow, nullptr, 0, nullptr);
    if (g_sessionWindowThread.handle != nullptr) WaitForSingleObject(g_sessionReady, kSessionEndMs);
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
    if (++g_watchers == 1 && g_runEnded != nullptr) ResetEvent(g_runEnded);
}

CStopSignals::~CStopSignals() {
    SetEvent(m_watcher->end);
    m_watcher->thread.join();
    if (--g_watchers == 0 && g_runEnded != nullptr) SetEvent(g_runEnded);
}
