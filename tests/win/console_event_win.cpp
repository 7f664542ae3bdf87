// console_event_win.exe PROGRAM EVENT: delivers console control event EVENT
// (2 close, 5 log-off, 6 shutdown) to the running program PROGRAM ("name.exe")
// the way the console host does: a thread of that process started at
// kernel32's CtrlRoutine with the event as its argument. GenerateConsoleCtrlEvent
// sends only Ctrl-C and Ctrl-Break, and wine turns no signal into the others.
// Exit status 0 when the thread was started.
//
// console_event_win.exe PROGRAM endsession: the log-off as Windows tells a
// program that has windows: WM_QUERYENDSESSION to its hidden session window
// ("cartloader-cli session"), which must ask to wait, then WM_ENDSESSION.
// Exit status 0 when it asked to wait and the message came back.
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

DWORD FindProcess(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK TakeSessionWindow(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<Search*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 63);
    if (pid != search->pid || std::wcscmp(name, L"cartloader-cli session") != 0) return TRUE;
    search->found = window;
    return FALSE;
}

int EndSession(DWORD pid) {
    Search search{pid, nullptr};
    EnumWindows(TakeSessionWindow, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) {
        std::fprintf(stderr, "no session window\n");
        return 1;
    }
    if (SendMessageW(search.found, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != FALSE) {
        std::fprintf(stderr, "it did not ask to wait\n");
        return 3;
    }
    SendMessageW(search.found, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) {
        std::fputs("usage: console_event_win PROGRAM EVENT\n", stderr);
        return 2;
    }
    const DWORD pid = FindProcess(argv[1]);
    if (pid != 0 && std::wcscmp(argv[2], L"endsession") == 0) return EndSession(pid);
    const auto event = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
    // Through void*: FARPROC stands for any function.
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CtrlRoutine")));
    if (pid == 0 || routine == nullptr) {
        std::fprintf(stderr, "no such program, or no CtrlRoutine\n");
        return 1;
    }
    const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    if (process == nullptr) return 1;
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                             reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(event)),
                                             0, nullptr);
    CloseHandle(process);
    if (thread == nullptr) return 1;
    CloseHandle(thread);
    return 0;
}
