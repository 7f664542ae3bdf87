// cartloader.exe under wine on the prefix's display: window_win_tests.exe
// drives it through its dialog's controls (tests/win/window_win_test.cpp),
// one case at a time, while a simulated box on COM1 answers and tells what
// reached it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BoxProcess.h"
#include "WinePrefix.h"

namespace wine_window_test {

namespace {

using namespace std::chrono_literals;

ChildResult RunWindowTests(const std::string& filter, std::vector<std::string> env = {}) {
    env.emplace_back("CARTLOADER_WINDOW_BOX=1");
    return RunChild(WineProgram(),
                    WineCommand("window_win_tests.exe", {"--gtest_filter=" + filter}), env);
}

// window_win_tests.exe ends with status 0 only when the tests the filter
// selects (at least one) all ran and passed, none skipped.
void ExpectPassed(const ChildResult& result) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

TEST(WineWindow, ResourcesOfTheProgram) {
    for (const char* test : {"WindowResources.DialogTemplateIsTheTableOfTheQtWindow",
                             "WindowResources.IconManifestAndVersion"}) {
        SCOPED_TRACE(test);
        ExpectPassed(RunWindowTests(test));
    }
}

TEST(WineWindow, ProbeLineLayoutAndAltF4) {
    CWineBoxProcess box(1, {});
    ASSERT_TRUE(box.Started());
    ExpectPassed(RunWindowTests("WindowWin.ProbeLineLayoutAndAltF4"));
    EXPECT_EQ(box.Frames(), (std::vector<std::string>{"80 00"}));  // the probe, nothing else
}

TEST(WineWindow, DownloadThroughTheChooser) {
    CWineBoxProcess box(1, {});
    ASSERT_TRUE(box.Started());
    ExpectPassed(RunWindowTests("WindowWin.DownloadThroughTheChooser",
                                {"CARTLOADER_SCREENSHOT=" + WindowsPath(kWindowScreenshot)}));
    // The image went as six blocks of 512 bytes, the last one padded, then
    // the frame that ends the download.
    std::vector<std::string> blocks;
    for (const std::string& frame : box.Frames()) {
        if (frame.ends_with("(516 bytes)")) blocks.push_back(frame.substr(0, 2));
    }
    EXPECT_EQ(blocks, (std::vector<std::string>{"88", "88", "88", "88", "88", "88", "89"}));
}

TEST(WineWindow, EscCancelsTheDownloadDuringTheErase) {
    CWineBoxProcess box(1, {"--erase-ms", "600000"});  // outlasts the test
    ASSERT_TRUE(box.Started());
    ExpectPassed(RunWindowTests("WindowWin.EscCancelsTheDownloadDuringTheErase"));
    ASSERT_TRUE(box.WaitForFrame("8F", 30s));
    EXPECT_EQ(box.Frames().back(), "8F 01");
}

TEST(WineWindow, SessionEndDuringATransferStopsIt) {
    CWineBoxProcess box(1, {"--erase-ms", "600000"});  // outlasts the test
    ASSERT_TRUE(box.Started());
    ExpectPassed(RunWindowTests("WindowWin.SessionEndDuringATransferStopsIt"));
    ASSERT_TRUE(box.WaitForFrame("8F", 30s));
    EXPECT_EQ(box.Frames().back(), "8F 01");
}

TEST(WineWindow, MessageBoxesWhenCom2IsMissing) {
    CWineBoxProcess box(1, {});
    ASSERT_TRUE(box.Started());
    // COM2 leads nowhere, whatever serial ports this machine has.
    const std::string com2 = ComLink(2);
    unlink(com2.c_str());
    ASSERT_EQ(symlink("/nonexistent/cartloader-com2", com2.c_str()), 0);
    ExpectPassed(RunWindowTests("WindowWin.MessageBoxesWhenCom2IsMissing"));
    unlink(com2.c_str());
}

// The box hangs up while the window waits for its answer, at each stage of a
// transfer. Once the window has shown the failure, the box comes back on
// COM1 (a new one: a line that hung up stays dead), and the window opens it
// again and downloads through it.
TEST(WineWindow, SurvivesTheLineHangingUp) {
    struct Case {
        const char* name;
        const char* stage;  // what the window expects
        std::vector<std::string> boxArgs;
        const char* killAfter;  // the box is ended once this frame has come in
    };
    const Case cases[] = {
        {"identify", "identify", {"--fault", "identify-download:hangup"}, nullptr},
        {"erase", "erase", {"--fault", "erase:hangup"}, nullptr},
        // While the window waits for block 1's reply.
        {"data", "data", {"--fault", "data-last:hangup"}, nullptr},
        {"upload packet", "upload", {"--fault", "upload-body:hangup@1"}, nullptr},
        // The box's process ends while the window's read is pending.
        {"box ended during the erase", "erase", {"--erase-ms", "600000"}, "84"},
    };
    namespace fs = std::filesystem;
    const fs::path seen = fs::path(PrefixPath()) / "drive_c/cartloader-hangup-seen";
    const fs::path back = fs::path(PrefixPath()) / "drive_c/cartloader-box-back";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(seen);
        fs::remove(back);
        auto box = std::make_unique<CWineBoxProcess>(1, c.boxArgs);
        ASSERT_TRUE(box->Started());
        // The first box's terminal stays taken, so that the box that comes
        // back gets a terminal of a new number, as a device that comes back
        // is a new one. (The window lets go of the hung-up port; wine cannot
        // use a terminal whose number comes back after it saw it hang up:
        // GetCommState fails on it.)
        const int firstTerminal =
            ::open(std::filesystem::read_symlink(ComLink(1)).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::atomic<bool> done{false};
        std::thread bringBack([&] {
            if (c.killAfter != nullptr) {
                while (!done && !box->WaitForFrame(c.killAfter, 1s)) {
                }
                box->Stop();
            }
            while (!done && !fs::exists(seen)) std::this_thread::sleep_for(50ms);
            if (done) return;
            box = std::make_unique<CWineBoxProcess>(1, std::vector<std::string>{});
            if (box->Started()) std::ofstream(back) << "back";
        });
        const ChildResult result = RunWindowTests(
            "WindowWin.SurvivesTheLineHangingUp",
            {std::string("CARTLOADER_HANGUP_STAGE=") + c.stage,
             "CARTLOADER_HANGUP_SEEN=" + WindowsPath(seen.string()),
             "CARTLOADER_BOX_BACK=" + WindowsPath(back.string())});
        done = true;
        bringBack.join();
        if (firstTerminal >= 0) ::close(firstTerminal);
        ExpectPassed(result);
        // The download after the box came back reached the new box.
        EXPECT_TRUE(box->WaitForFrame("89", 5s));
    }
    fs::remove(seen);
    fs::remove(back);
}

// A PC whose only box is on COM12 (COM1 has a device that does not answer):
// the COM1 button's menu finds it, a download goes through it, and the next
// start opens COM12 by itself.
TEST(WineWindow, PortMenuFindsTheBoxAndTheNextStartOpensIt) {
    CWineBoxProcess silent(1, {"--fault", "connect:noreply@all"});
    ASSERT_TRUE(silent.Started());
    CWineBoxProcess box(12, {});
    ASSERT_TRUE(box.Started());
    RegisterComPort(12, true);
    ExpectPassed(RunWindowTests("WindowWin.PortMenuFindsTheBox"));
    EXPECT_TRUE(box.WaitForFrame("89", 5s));
    ExpectPassed(RunWindowTests("WindowWin.StartsOnTheRememberedPort"));
    EXPECT_EQ(silent.Frames(), (std::vector<std::string>{"80 00", "80 00"}));  // probe, search
    // The other cases start as a first start does.
    const ChildResult forget =
        RunChild(WineProgram(), {"reg", "delete", "HKCU\\Software\\cartloader", "/f"});
    EXPECT_EQ(forget.status, 0) << forget.out << forget.err;
    RegisterComPort(12, false);
}

// COM1 mapped to a port above 9, on the command line and by the environment.
TEST(WineWindow, ButtonsOpenTheMappedPorts) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"option", {"CARTLOADER_WINDOW_ARGS=--com1 \\\\.\\COM12"}},
        {"environment", {"CARTLOADER_COM1=com12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWineBoxProcess box(12, {});
        ASSERT_TRUE(box.Started());
        std::vector<std::string> env = c.env;
        env.emplace_back("CARTLOADER_MAPPED_COM1=COM12");
        ExpectPassed(RunWindowTests("WindowWin.ButtonsOpenAndShowTheMappedPorts", env));
        EXPECT_TRUE(box.WaitForFrame("89", 5s));
    }
}

}  // namespace

}  // namespace wine_window_test
