#include "WinePrefix.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>

namespace {

std::string g_prefix;  // set by SetUp, before any test runs
std::unique_ptr<CChildProcess> g_xvfb;

// Starts a virtual X display of its own for the prefix's windows; its name
// (":N"), or "" when it did not come up within a minute.
std::string StartDisplay() {
    // Xvfb says its number on descriptor 3. The screen holds a station window
    // of 1920×1080 with its frame.
    const ChildSetup setup{.out = ChildStream::Discard, .err = ChildStream::Discard, .readyFd = 3};
    g_xvfb = std::make_unique<CChildProcess>(
        XVFB_PROGRAM,
        std::vector<std::string>{"-displayfd", "3", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"},
        setup);
    std::string number;
    if (!g_xvfb->ReadLine(CChildProcess::From::Ready, number, std::chrono::minutes(1))) return {};
    return number.empty() ? std::string() : ":" + number;
}

// The prefix's registry settings: SimSun ("宋体"), the window's font, is a
// CJK face that this system has, so that Chinese texts are not boxes; and
// wine draws the windows' frames itself, as the display has no window manager.
void ImportSettings() {
    const std::u16string reg =
        u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"
        u"\"SimSun\"=\"Noto Sans CJK SC\"\r\n"
        u"\"宋体\"=\"Noto Sans CJK SC\"\r\n\r\n"
        u"[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"
        u"\"Managed\"=\"N\"\r\n";
    const std::string path = g_prefix + "/cartloader-settings.reg";
    {
        // UTF-16 (little-endian, as this machine is), so that the face names
        // do not depend on wine's idea of the system's code page.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(reg.data()),
                  static_cast<std::streamsize>(reg.size() * sizeof(char16_t)));
    }
    const ChildResult result = RunChild(WINE_PROGRAM, {"reg", "import", WindowsPath(path)});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// The desktop process: started once, by a program whose streams lead
// nowhere, and kept alive by it (tests/win/desktop_keeper_win.cpp). Started
// by a program under test, it would hold that test's pipes open and the test
// would wait for their end for ever.
void KeepTheDesktop() {
    const std::filesystem::path ready = std::filesystem::path(g_prefix) / "desktop-ready";
    const ChildResult keeper = RunChild(
        "/bin/sh", {"-c", "\"$0\" \"$1\" \"$2\" </dev/null >/dev/null 2>&1 &", WineProgram(),
                    WindowsProgram("desktop_keeper_win.exe"), WindowsPath(ready.string())});
    ASSERT_EQ(keeper.status, 0) << keeper.err;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(std::filesystem::exists(ready)) << "the desktop keeper did not start";
}

}  // namespace

void WinePrefix::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cartloader-wine-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    g_prefix = pattern;
    // Everything started from here on runs in this prefix, quietly, with
    // UTF-8 as the system's own text, and without offering to
    // install .NET or a browser engine. No other thread exists yet.
    // NOLINTBEGIN(concurrency-mt-unsafe)
    setenv("WINEPREFIX", g_prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("WAYLAND_DISPLAY");
    // The windows go to a display of their own, never to the desktop's. It is
    // there before the prefix's desktop process starts, which every window
    // program of the prefix draws through.
    const std::string display = StartDisplay();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.c_str(), 1);
    // NOLINTEND(concurrency-mt-unsafe)

    const auto start = std::chrono::steady_clock::now();
    // A server that stays up between the programs, so that each test does
    // not start it and the prefix's services again. It goes into the
    // background and keeps no pipe of ours open.
    const ChildResult server = RunChild(
        "/bin/sh", {"-c", "exec \"$0\" -p </dev/null >/dev/null 2>&1", WINESERVER_PROGRAM});
    ASSERT_EQ(server.status, 0) << server.err;
    // The prefix's services, which wineboot starts, stay up with the server:
    // they must not hold our pipes either.
    const ChildResult boot =
        RunChild("/bin/sh", {"-c", "exec \"$0\" -i </dev/null >/dev/null 2>&1", WINEBOOT_PROGRAM});
    ASSERT_EQ(boot.status, 0) << boot.err;
    ImportSettings();
    KeepTheDesktop();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("wine prefix %s ready in %.1f s\n", g_prefix.c_str(), took.count());
}

void WinePrefix::TearDown() {
    if (g_prefix.empty()) return;
    RunChild(WINESERVER_PROGRAM, {"-k"});
    RunChild(WINESERVER_PROGRAM, {"-w"});
    if (g_xvfb) {
        g_xvfb->Stop(SIGTERM);
        g_xvfb.reset();
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_prefix, ignored);
}

const std::string& PrefixPath() {
    return g_prefix;
}

void RegisterComPort(int n, bool add) {
    const std::string value = "\\Device\\CartboxSerial" + std::to_string(n);
    const std::string key = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
    const ChildResult result =
        add ? RunChild(WineProgram(), {"reg", "add", key, "/v", value, "/t", "REG_SZ", "/d",
                                       "COM" + std::to_string(n), "/f"})
            : RunChild(WineProgram(), {"reg", "delete", key, "/v", value, "/f"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

std::string ComLink(int number) {
    return g_prefix + "/dosdevices/com" + std::to_string(number);
}

std::string WindowsPath(const std::string& path) {
    std::string windows = "Z:" + path;  // wine's Z: is the root of this system
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    return windows;
}

const char* WineProgram() {
    return WINE_PROGRAM;
}

std::string WindowsProgram(const std::string& exe) {
    return std::string(kWindowsBuild) + "/" + exe;
}

std::vector<std::string> WineCommand(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> command{WindowsProgram(exe)};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}
