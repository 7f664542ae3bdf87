// desktop_keeper_win.exe READY: a hidden top-level window that keeps the
// prefix's desktop process alive for the whole run of the wine tests. The
// first program of a prefix that makes a window starts that process, which
// inherits the program's standard streams and holds them open while it
// lives; started by this program, whose streams lead nowhere, it holds none
// of a test's pipes. Creates the file READY once its window exists, then
// waits until it is killed.
#include <windows.h>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 2) return 2;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"cartloader desktop keeper";
    if (RegisterClassW(&windowClass) == 0) return 1;
    if (CreateWindowExW(0, windowClass.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                        windowClass.hInstance, nullptr) == nullptr) {
        return 1;
    }
    const HANDLE ready = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
