// The installer under wine: a silent install into a folder of our choosing
// gives working programs, a Start-menu entry and the Add/Remove Programs
// entry; the silent uninstall takes all of it away again. The zip holds the
// same programs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "WinePrefix.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kVersion = CARTLOADER_VERSION;
const std::string kSetup = "cartloader-setup-" + kVersion + ".exe";
const std::string kZip = "cartloader-" + kVersion + "-win64.zip";
const std::string kZipFolder = "cartloader-" + kVersion;

const char kUninstallKey[] =
    R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\cartloader)";

std::vector<std::string> Programs() {
    std::vector<std::string> programs{"cartloader-cli.exe"};
    if (fs::exists(WindowsProgram("cartloader.exe"))) programs.emplace_back("cartloader.exe");
    return programs;
}

ChildResult Wine(const std::vector<std::string>& command) {
    return RunChild(WineProgram(), command);
}

ChildResult QueryUninstallKey() {
    return Wine({"reg", "query", kUninstallKey});
}

fs::path StartMenuFolder() {
    return fs::path(PrefixPath()) / "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" /
           "cartloader";
}

// The uninstaller copies itself to a temporary folder, starts that copy and
// returns, so its work is done only when its own file is gone (cheap to look
// at) and then the key, which it removes last.
bool WaitUntilUninstalled(const fs::path& folder) {
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (fs::exists(folder / "uninstall.exe")) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    while (QueryUninstallKey().status == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

class WineSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/cartloader-setup-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    fs::path root_;
};

TEST_F(WineSetupTest, SilentInstallRunsAndSilentUninstallLeavesNothing) {
    // A Chinese folder name; /D= must be the last argument and unquoted, so
    // the path has no space.
    const fs::path folder = root_ / "装载程序";
    const ChildResult install = Wine({WindowsProgram(kSetup), "/S",
                                      "/D=" + WindowsPath(folder.string())});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    for (const std::string& program : Programs()) {
        EXPECT_TRUE(fs::is_regular_file(folder / program)) << program;
    }
    EXPECT_TRUE(fs::is_regular_file(folder / "uninstall.exe"));
    if (Programs().size() > 1) {
        EXPECT_TRUE(fs::is_regular_file(StartMenuFolder() / "cartloader.lnk"));
    }
    EXPECT_TRUE(fs::is_regular_file(StartMenuFolder() / "Uninstall cartloader.lnk"));

    const ChildResult help = Wine({(folder / "cartloader-cli.exe").string(), "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("usage: cartloader-cli COMMAND", 0), 0U) << help.out;

    const ChildResult key = QueryUninstallKey();
    ASSERT_EQ(key.status, 0) << key.out << key.err;
    EXPECT_NE(key.out.find("DisplayVersion"), std::string::npos) << key.out;
    EXPECT_NE(key.out.find("QuietUninstallString"), std::string::npos) << key.out;
    EXPECT_NE(key.out.find("uninstall.exe"), std::string::npos) << key.out;

    const ChildResult uninstall = Wine({(folder / "uninstall.exe").string(), "/S"});
    ASSERT_EQ(uninstall.status, 0) << uninstall.out << uninstall.err;
    ASSERT_TRUE(WaitUntilUninstalled(folder)) << QueryUninstallKey().out;
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(StartMenuFolder()));
}

TEST_F(WineSetupTest, UninstallKeepsTheOperatorsOwnFiles) {
    const fs::path folder = root_ / "loader";
    ASSERT_EQ(Wine({WindowsProgram(kSetup), "/S",
                    "/D=" + WindowsPath(folder.string())})
                  .status,
              0);
    const fs::path own = folder / "images" / "game.bin";
    fs::create_directories(own.parent_path());
    std::ofstream(own) << "the operator's own image";

    ASSERT_EQ(Wine({(folder / "uninstall.exe").string(), "/S"}).status, 0);
    ASSERT_TRUE(WaitUntilUninstalled(folder)) << QueryUninstallKey().out;
    EXPECT_TRUE(fs::exists(own));
    for (const std::string& program : Programs()) {
        EXPECT_FALSE(fs::exists(folder / program)) << program;
    }
    EXPECT_FALSE(fs::exists(folder / "uninstall.exe"));
}

TEST(WineZipTest, HoldsTheProgramsStripped) {
    char pattern[] = "/tmp/cartloader-zip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const ChildResult unpack = RunChild(
        "/bin/sh", {"-c", "cd \"$1\" && cmake -E tar xf \"$2\"", "sh", root.string(),
                    WindowsProgram(kZip)});
    ASSERT_EQ(unpack.status, 0) << unpack.err;
    for (const std::string& program : Programs()) {
        const fs::path unpacked = root / kZipFolder / program;
        ASSERT_TRUE(fs::is_regular_file(unpacked)) << program;
        // No debugging symbols: far smaller than the program of the build.
        EXPECT_LT(fs::file_size(unpacked), fs::file_size(WindowsProgram(program)) / 2) << program;
    }
    const ChildResult help =
        Wine({(root / kZipFolder / "cartloader-cli.exe").string(), "--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
