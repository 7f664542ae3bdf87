// Every running copy of any of our programs holds a handle to the same named
// mutex (it is never taken, only kept open); the name stays known to the
// system while any copy runs, and goes with the last one. The installer and
// the uninstaller run elevated, often for another user than the one whose
// program runs: the mutex lets every user open it to see it (SYNCHRONIZE for
// Everyone), and each copy opens it with no more than that, so that a copy
// of another user's opens the mutex the first one made.
#include <windows.h>
// After <windows.h>, which it needs.
#include <sddl.h>

#include "core/RunningMark.h"

namespace {

// System and administrators: all; Everyone: SYNCHRONIZE.
constexpr const wchar_t* kMutexSecurity = L"D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100000;;;WD)";

}  // namespace

void MarkProgramRunning() {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kMutexSecurity, SDDL_REVISION_1, &descriptor,
                                                             nullptr)) {
        attributes.lpSecurityDescriptor = descriptor;
    }
    // The handle is left to the end of the process on purpose.
    static const HANDLE mark = CreateMutexExW(&attributes, kRunningMutexName, 0, SYNCHRONIZE);
    (void)mark;
    if (descriptor != nullptr) LocalFree(descriptor);
}
