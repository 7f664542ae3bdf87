#include "WinePrefix.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string g_prefix;  // set by SetUp, before any test runs

}  // namespace

void WinePrefix::SetUp() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cartloader-wine-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    g_prefix = pattern;
    // Everything started from here on runs in this prefix, quietly, without
    // a display, with UTF-8 as the system's own text, and without offering to
    // install .NET or a browser engine. No other thread exists yet.
    // NOLINTBEGIN(concurrency-mt-unsafe)
    setenv("WINEPREFIX", g_prefix.c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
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
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("wine prefix %s ready in %.1f s\n", g_prefix.c_str(), took.count());
}

void WinePrefix::TearDown() {
    if (g_prefix.empty()) return;
    RunChild(WINESERVER_PROGRAM, {"-k"});
    RunChild(WINESERVER_PROGRAM, {"-w"});
    std::error_code ignored;
    std::filesystem::remove_all(g_prefix, ignored);
}

const std::string& PrefixPath() {
    return g_prefix;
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
    return std::string(WINDOWS_BUILD) + "/" + exe;
}

std::vector<std::string> WineCommand(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> command{WindowsProgram(exe)};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}
