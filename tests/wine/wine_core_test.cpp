// The core's Windows tests, run under wine: the Win32 COM port against two
// simulated boxes, one that answers and one that hangs up, files and local
// time; then the core's own tests built for Windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "BoxProcess.h"
#include "WinePrefix.h"

namespace wine_core_test {

namespace {

TEST(WineCore, Win32Layers) {
    CWineBoxProcess box(5, {});
    CWineBoxProcess hangUp(6, {"--fault", "connect:hangup"});
    ASSERT_TRUE(box.Started());
    ASSERT_TRUE(hangUp.Started());
    const ChildResult result =
        RunChild(WineProgram(), WineCommand("core_win_tests.exe", {}),
                 {"CARTLOADER_TEST_PORT=COM5", "CARTLOADER_TEST_HANGUP_PORT=COM6",
                  "TZ=CST-8"});  // eight hours east of UTC, no daylight saving time
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ]"), std::string::npos) << result.out;
}

// The controller and protocol tests as a Windows program, their boxes on
// in-process lines.
TEST(WineCore, CoreTests) {
    ASSERT_TRUE(std::filesystem::exists(WindowsProgram("core_tests.exe")));
    const ChildResult result = RunChild(WineProgram(), WineCommand("core_tests.exe", {}));
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ]"), std::string::npos) << result.out;
}

}  // namespace

}  // namespace wine_core_test
