// mutex_holder_win.exe SDDL READY: holds the programs' running mark
// ("Global\cartloader-running") made with the security descriptor SDDL, as
// another user's program or an older version might have made it; creates the
// file READY once it holds it, then waits until it is killed.
// mutex_holder_win.exe event READY: holds an event of that name instead, a
// mark that no one can open as a mutex (ERROR_INVALID_HANDLE), as a mark
// that may not be opened is where the system enforces its descriptor.
#include <windows.h>
// After <windows.h>, which it needs.
#include <sddl.h>

#include <cwchar>

int wmain(int argc, wchar_t* argv[]) {
    if (argc != 3) return 2;
    const bool event = std::wcscmp(argv[1], L"event") == 0;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(event ? L"D:(A;;GA;;;WD)" : argv[1], SDDL_REVISION_1,
                                                             &descriptor, nullptr)) {
        return 1;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // A holder killed just before may not have let go of it yet.
    HANDLE mark = nullptr;
    for (int tries = 0; tries < 200; ++tries) {
        mark = event ? CreateEventW(&attributes, TRUE, FALSE, L"Global\\cartloader-running")
                     : CreateMutexW(&attributes, FALSE, L"Global\\cartloader-running");
        if (mark != nullptr && GetLastError() != ERROR_ALREADY_EXISTS) break;
        if (mark != nullptr) CloseHandle(mark);
        mark = nullptr;
        Sleep(50);
    }
    if (mark == nullptr) return 1;
    const HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (ready == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(ready);
    Sleep(INFINITE);
    return 0;
}
