// The running mark as the programs make it: every user may open it to see
// it (an installer elevated for another user among them), and a second copy
// opens the first one's with no more than that.
#include <windows.h>
// After <windows.h>, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "core/RunningMark.h"

namespace running_mark_win_test {

namespace {

TEST(RunningMarkWin, EveryUserMaySeeIt) {
    MarkProgramRunning();
    const HANDLE mark = OpenMutexW(READ_CONTROL | SYNCHRONIZE, FALSE, kRunningMutexName);
    ASSERT_NE(mark, nullptr) << GetLastError();
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(GetSecurityInfo(mark, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                              nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                     DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring sddl = text;
    LocalFree(text);
    LocalFree(descriptor);
    CloseHandle(mark);
    // Everyone (WD): SYNCHRONIZE, however the system writes it.
    EXPECT_TRUE(sddl.find(L";;;WD)") != std::wstring::npos) << std::string(sddl.begin(), sddl.end());
    EXPECT_TRUE(sddl.find(L"(A;;0x100000;;;WD)") != std::wstring::npos ||
                sddl.find(L"(A;;0x00100000;;;WD)") != std::wstring::npos)
        << std::string(sddl.begin(), sddl.end());
}

}  // namespace

}  // namespace running_mark_win_test
