// The console while a transfer or the station runs: QuickEdit is off, so that
// a click into the window cannot hold the program's output, and it is back
// as it was afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include "console/Terminal.h"

namespace console_win_test {

namespace {

DWORD InputMode(HANDLE input) {
    DWORD mode = 0;
    EXPECT_TRUE(GetConsoleMode(input, &mode));
    return mode;
}

TEST(ConsoleWin, QuickEditIsOffWhileItRunsAndBackAfter) {
    // The tests run without a console: one of their own, its input as the
    // standard input.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    const HANDLE oldInput = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, input);
    const DWORD before = InputMode(input) | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_INSERT_MODE;
    ASSERT_TRUE(SetConsoleMode(input, before));
    {
        const CQuickEditOff off;
        const DWORD during = InputMode(input);
        EXPECT_EQ(during & ENABLE_QUICK_EDIT_MODE, 0U);
        EXPECT_EQ(during & ENABLE_INSERT_MODE, DWORD{ENABLE_INSERT_MODE});  // the rest as it was
    }
    EXPECT_EQ(InputMode(input) & ENABLE_QUICK_EDIT_MODE, DWORD{ENABLE_QUICK_EDIT_MODE});
    {
        // Off already: left alone, and still off after.
        ASSERT_TRUE(SetConsoleMode(input, (before | ENABLE_EXTENDED_FLAGS) & ~DWORD{ENABLE_QUICK_EDIT_MODE}));
        const CQuickEditOff off;
    }
    EXPECT_EQ(InputMode(input) & ENABLE_QUICK_EDIT_MODE, 0U);
    SetStdHandle(STD_INPUT_HANDLE, oldInput);
    CloseHandle(input);
    FreeConsole();
}

}  // namespace

}  // namespace console_win_test
