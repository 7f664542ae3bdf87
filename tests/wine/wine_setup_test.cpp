// The installer under wine: a silent install into a folder of our choosing
// gives working programs, a Start-menu entry and the Add/Remove Programs
// entry; the silent uninstall takes all of it away again. An installer of an
// older version, built from the same script now, is upgraded in place; while
// one of the programs runs, neither installer nor uninstaller changes
// anything. The zip holds the same programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BoxProcess.h"
#include "WinePrefix.h"

namespace wine_setup_test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kVersion = CARTLOADER_VERSION;
const std::string kSetup = "cartloader-setup-" + kVersion + ".exe";
const std::string kZip = "cartloader-" + kVersion + "-win64.zip";
const std::string kZipFolder = "cartloader-" + kVersion;

const char kUninstallKey[] =
    R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\cartloader)";

bool HasProgram(const std::string& exe) {
    return fs::exists(WindowsProgram(exe));
}

std::vector<std::string> Programs() {
    std::vector<std::string> programs{"cartloader-cli.exe"};
    for (const char* window : {"cartloader.exe", "cartloader-station.exe"}) {
        if (HasProgram(window)) programs.emplace_back(window);
    }
    return programs;
}

ChildResult Wine(const std::vector<std::string>& command) {
    return RunChild(WineProgram(), command);
}

// Only the exit status: every stream of the program goes to /dev/null, so
// that the desktop process that a program may start (and that lives on while
// any program of the prefix runs) holds no pipe of ours.
int WineStatus(const std::vector<std::string>& command) {
    std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" </dev/null >/dev/null 2>&1",
                                  WineProgram()};
    args.insert(args.end(), command.begin(), command.end());
    return RunChild("/bin/sh", args).status;
}

ChildResult QueryUninstallKey() {
    return Wine({"reg", "query", kUninstallKey});
}

// How many Add/Remove Programs entries, in both registry views, are ours.
int UninstallEntries() {
    int count = 0;
    for (const char* root :
         {R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall)",
          R"(HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall)"}) {
        const std::string out = Wine({"reg", "query", root, "/s"}).out;
        for (size_t at = out.find("DisplayName"); at != std::string::npos;
             at = out.find("DisplayName", at + 1)) {
            const size_t end = out.find('\n', at);
            const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
            if (line.find("cartloader") != std::string::npos) ++count;
        }
    }
    return count;
}

// An installer of `version` from today's script, with today's programs made
// a little longer (data after the end of an .exe does not stop it from
// running), so that an upgrade shows which ones it left.
fs::path BuildOlderSetup(const fs::path& root, const std::string& version) {
    const fs::path stage = root / ("stage-" + version);
    fs::create_directories(stage);
    for (const std::string& program : Programs()) {
        fs::copy_file(fs::path(kSetupStage) / program, stage / program);
        std::ofstream(stage / program, std::ios::binary | std::ios::app) << std::string(4096, '\0');
    }
    const fs::path setup = root / ("cartloader-setup-" + version + ".exe");
    std::vector<std::string> args{"-V2",
                                  "-WX",
                                  "-INPUTCHARSET",
                                  "UTF8",
                                  "-DVERSION=" + version,
                                  "-DSTAGE=" + stage.string(),
                                  "-DOUTFILE=" + setup.string()};
    if (HasProgram("cartloader.exe")) args.emplace_back("-DWINDOW");
    if (HasProgram("cartloader-station.exe")) args.emplace_back("-DSTATION");
    args.emplace_back(kSetupScript);
    const ChildResult built = RunChild(MAKENSIS_PROGRAM, args);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    return setup;
}

std::string KeyValue(const std::string& name) {
    const std::string out = QueryUninstallKey().out;
    const size_t at = out.find(name);
    if (at == std::string::npos) return {};
    const size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? end : end - at);
    const size_t value = line.find_last_of(" \t");
    std::string text = line.substr(value + 1);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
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
    if (HasProgram("cartloader.exe")) {
        EXPECT_TRUE(fs::is_regular_file(StartMenuFolder() / "cartloader.lnk"));
    }
    if (HasProgram("cartloader-station.exe")) {
        EXPECT_TRUE(fs::is_regular_file(StartMenuFolder() / "Cartridge Station.lnk"));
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

TEST_F(WineSetupTest, UpgradeOverAnOlderVersionKeepsTheFolderAndOneEntry) {
    const fs::path older = BuildOlderSetup(root_, "0.9.1");  // three numbers
    ASSERT_TRUE(fs::exists(older));
    const fs::path folder = root_ / "loader";
    ASSERT_EQ(Wine({older.string(), "/S", "/D=" + WindowsPath(folder.string())}).status, 0);
    EXPECT_EQ(KeyValue("DisplayVersion"), "0.9.1");
    const fs::path own = folder / "images" / "game.bin";
    fs::create_directories(own.parent_path());
    std::ofstream(own) << "the operator's own image";
    std::ofstream(folder / "notes.txt") << "COM7 is the box";

    // No /D: the new version goes where the old one is.
    const ChildResult upgrade = Wine({WindowsProgram(kSetup), "/S"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    for (const std::string& program : Programs()) {
        EXPECT_EQ(fs::file_size(folder / program), fs::file_size(fs::path(kSetupStage) / program))
            << program;
    }
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_EQ(KeyValue("DisplayVersion"), kVersion);
    EXPECT_EQ(UninstallEntries(), 1);
    const ChildResult version = Wine({(folder / "cartloader-cli.exe").string(), "--version"});
    EXPECT_NE(version.out.find(kVersion), std::string::npos) << version.out;

    ASSERT_EQ(Wine({(folder / "uninstall.exe").string(), "/S"}).status, 0);
    ASSERT_TRUE(WaitUntilUninstalled(folder)) << QueryUninstallKey().out;
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    for (const std::string& program : Programs()) {
        EXPECT_FALSE(fs::exists(folder / program)) << program;
    }
    EXPECT_EQ(UninstallEntries(), 0);
}

// The names, sizes and times of everything in `folder`, to see that nothing
// changed.
std::vector<std::string> Snapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string line = entry.path().string();
        if (entry.is_regular_file()) {
            line += " " + std::to_string(entry.file_size()) + " " +
                    std::to_string(entry.last_write_time().time_since_epoch().count());
        }
        entries.push_back(line);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

TEST_F(WineSetupTest, NothingChangesWhileAProgramRuns) {
    const fs::path folder = root_ / "running";
    ASSERT_EQ(Wine({WindowsProgram(kSetup), "/S", "/D=" + WindowsPath(folder.string())}).status, 0);
    // The installed command line in the middle of a download: the box's
    // erase outlasts the test.
    CWineBoxProcess box(7, {"--erase-ms", "600000"});
    ASSERT_TRUE(box.Started());
    const fs::path image = root_ / "image.bin";
    std::ofstream(image, std::ios::binary) << std::string(4096, 'x');
    CChildProcess cli("/bin/sh", {"-c", "exec \"$0\" \"$@\" </dev/null >/dev/null 2>&1",
                                  WineProgram(), (folder / "cartloader-cli.exe").string(),
                                  "download", WindowsPath(image.string()), "--port", "COM7"});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(box.WaitForFrame("84", std::chrono::seconds(60)));

    const auto files = Snapshot(folder);
    const std::string key = QueryUninstallKey().out;
    struct Case {
        const char* name;
        std::vector<std::string> command;
    };
    // The uninstaller as it is usually started copies itself away and
    // returns at once; _?= runs it in place, so that its exit code is seen.
    const Case cases[] = {
        {"installer", {WindowsProgram(kSetup), "/S", "/D=" + WindowsPath(folder.string())}},
        {"uninstaller",
         {(folder / "uninstall.exe").string(), "/S", "_?=" + WindowsPath(folder.string())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WineStatus(c.command), 2);
        EXPECT_EQ(Snapshot(folder), files);
        EXPECT_EQ(QueryUninstallKey().out, key);
    }

    cli.Signal(SIGKILL);
    cli.Wait();
    EXPECT_EQ(WineStatus(cases[0].command), 0);
    ASSERT_EQ(WineStatus({(folder / "uninstall.exe").string(), "/S"}), 0);
    ASSERT_TRUE(WaitUntilUninstalled(folder)) << QueryUninstallKey().out;
}

// A running mark that the installer cannot open counts as a program that
// runs: nothing is installed until it has gone. Wine does not enforce a
// mutex's descriptor (the one closed to all but the system opens here as on
// a Windows where we are that user); a name that another kind of object
// holds fails the open with another error than "no such mutex", as access
// denied does on Windows, and shows that only that error lets the installer on.
TEST_F(WineSetupTest, AMarkThatCannotBeOpenedCountsAsRunning) {
    const fs::path folder = root_ / "closed";
    struct Case {
        const char* name;
        const char* security;
    };
    const Case cases[] = {
        {"closed to everyone but the system", "D:(A;;GA;;;SY)"},
        {"as the programs make it", "D:(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x00100000;;;WD)"},
        {"a mark that cannot be opened as a mutex", "event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path ready = root_ / "mark-held";
        fs::remove(ready);
        CChildProcess holder("/bin/sh", {"-c", "exec \"$0\" \"$@\" </dev/null >/dev/null 2>&1", WineProgram(),
                                         WindowsProgram("mutex_holder_win.exe"), c.security,
                                         WindowsPath(ready.string())});
        ASSERT_TRUE(holder.Started());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(fs::exists(ready));
        EXPECT_EQ(WineStatus({WindowsProgram(kSetup), "/S", "/D=" + WindowsPath(folder.string())}), 2);
        EXPECT_FALSE(fs::exists(folder));
        holder.Signal(SIGKILL);
        holder.Wait();
    }
}

// The shortcuts in the Start-menu folder, sorted.
std::vector<std::string> StartMenuNames() {
    std::vector<std::string> names;
    std::error_code missing;
    for (const auto& entry : fs::directory_iterator(StartMenuFolder(), missing)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The Start-menu names the installer makes in one language, sorted.
std::vector<std::string> ExpectedStartMenuNames(bool chinese) {
    std::vector<std::string> names{chinese ? "卸载卡盒下载工具.lnk" : "Uninstall cartloader.lnk"};
    if (HasProgram("cartloader.exe")) {
        names.emplace_back(chinese ? "卡盒下载工具.lnk" : "cartloader.lnk");
    }
    if (HasProgram("cartloader-station.exe")) {
        names.emplace_back(chinese ? "卡盒生产工位.lnk" : "Cartridge Station.lnk");
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The installer speaks Chinese on a Chinese Windows and English on any
// other, its Start-menu names too; the uninstaller speaks what the installer
// spoke. Each install goes over the one before, so that an install in the
// other language is seen to leave only its own names, and each uninstall
// takes away the names of its language. Wine names files in the charset of
// the host's locale, so the installs run in the build tree's locales
// (LOCPATH): in a locale the host lacks, wine could neither make nor remove a
// Chinese name.
TEST_F(WineSetupTest, EnglishUnlessWindowsSpeaksChinese) {
    struct Case {
        const char* locale;
        bool chinese;
        bool uninstall;  // afterwards
    };
    const Case cases[] = {
        {"de_DE.UTF-8", false, false},
        {"zh_CN.UTF-8", true, true},
        {"en_US.UTF-8", false, false},
        {"zh_CN.UTF-8", true, false},
        {"en_US.UTF-8", false, true},
    };
    const fs::path folder = root_ / "language";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const ChildResult install = RunChild(
            WineProgram(), {WindowsProgram(kSetup), "/S", "/D=" + WindowsPath(folder.string())},
            {std::string("LC_ALL=") + c.locale, std::string("LANG=") + c.locale,
             std::string("LOCPATH=") + kLocalesPath});
        ASSERT_EQ(install.status, 0) << install.out << install.err;
        // The LANGID as reg prints it.
        EXPECT_EQ(KeyValue("InstallerLanguage"), c.chinese ? "0x804" : "0x409");
        EXPECT_EQ(StartMenuNames(), ExpectedStartMenuNames(c.chinese));
        if (!c.uninstall) continue;
        ASSERT_EQ(Wine({(folder / "uninstall.exe").string(), "/S"}).status, 0);
        ASSERT_TRUE(WaitUntilUninstalled(folder)) << QueryUninstallKey().out;
        EXPECT_FALSE(fs::exists(StartMenuFolder()));
    }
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

}  // namespace wine_setup_test
