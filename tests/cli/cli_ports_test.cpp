// Ports as people have them: why a port does not open, and finding the boxes
// with --port auto and --port all.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "CliFixture.h"
#include "Version.h"
#include "core/Texts.h"
#include "protocol/Frames.h"
#include "serial/SerialPort.h"
#include "support/SilentBox.h"

namespace cli_ports_test {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kSetpriv = "/usr/bin/setpriv";

// Counts the frames whose first byte is the given code. An empty frame would make at(0) throw
// instead of reading past the end.
size_t CountCommand(const sim::CCartBox& box, uint8_t code) {
    size_t count = 0;
    for (const sim::Frame& frame : box.Frames()) count += frame.bytes.at(0) == code ? 1 : 0;
    return count;
}

TEST_F(CliTest, PortThatCannotBeOpenedSaysWhy) {
    const std::string path = MakeImage(4096);
    // A port that cannot be opened ends with status 1, apart from the 2 that bad usage gives, and
    // leaves standard output empty.
    const CliResult missing = RunCli({"download", path, "--port", "/nonexistent/tty0"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(
        missing.ErrLines(),
        std::vector<std::string>{"cartloader-cli: cannot open /nonexistent/tty0: no such device"});

    // Held by another program (this test): the line names it.
    auto box = StartBox();
    CSerialPort serial;
    PortHandle held = INVALID_PORT_HANDLE;
    // The port has to be held before the program starts and until it has ended, or the program
    // could open it and no conflict would arise.
    ASSERT_EQ(serial.Open(&held, box->SlavePath(), BOX_LINE), PortOpenResult::Opened);
    std::string self;
    // Reads the name the kernel has for this process, so the expected message does not depend on
    // what the test binary is called. Linux cuts that name to 15 characters.
    std::ifstream("/proc/self/comm") >> self;
    const CliResult inUse = RunCli({"probe", "--port", box->SlavePath()});
    CSerialPort::Close(held);
    EXPECT_EQ(inUse.status, 1);
    EXPECT_EQ(inUse.ErrLines(),
              std::vector<std::string>{"cartloader-cli: cannot open " + box->SlavePath() +
                                       ": in use by another program: " + self + " (pid " +
                                       std::to_string(::getpid()) + ")"});
    // Neither the refused program nor this test, which only held the port, may have sent the box
    // anything.
    EXPECT_TRUE(box->Frames().empty());
}

TEST_F(CliTest, PortWithoutPermissionNamesTheGroup) {
    // The device belongs to root and the dialout group, as a USB adapter's
    // does; the program runs as a user outside that group.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: to give the device away and drop to nobody";
    if (!fs::exists(kSetpriv)) GTEST_SKIP() << kSetpriv << " (util-linux) is not installed";
    // getgrnam returns null when the system has no such group, so the result is checked before its
    // group id is used.
    const group* dialout = ::getgrnam("dialout");  // NOLINT(concurrency-mt-unsafe): one thread
    ASSERT_NE(dialout, nullptr);
    auto box = StartBox();
    ASSERT_EQ(::chown(box->SlavePath().c_str(), 0, dialout->gr_gid), 0);
    // Mode 0660 gives read and write to the owner and the group and nothing to others. With root
    // as the owner and dialout as the group, the user nobody is left without access.
    ASSERT_EQ(::chmod(box->SlavePath().c_str(), 0660), 0);

    // Clearing the supplementary groups matters: they would otherwise be inherited from the test
    // and might include dialout. setpriv replaces itself with the program, so the status and
    // output checked below are the program's own.
    const CliResult result =
        RunChild(kSetpriv, {"--reuid=nobody", "--regid=nogroup", "--clear-groups", kCliProgram,
                            "probe", "--port", box->SlavePath()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.ErrLines(),
              std::vector<std::string>{
                  "cartloader-cli: cannot open " + box->SlavePath() +
                  ": no permission: the user must be in the 'dialout' group (sudo usermod -aG "
                  "dialout $USER, then log in again)"});
    EXPECT_TRUE(box->Frames().empty());
}

// The devices that --port auto and --port all ask: links in a folder of the
// test, named in $CARTLOADER_SERIAL_DIR.
class CliDiscoveryTest : public CliTest {
protected:
    // Creates the folder on first use. The target need not exist, which is how the tests make a
    // device that is gone. Returns the link's path, the name by which the messages call the
    // device.
    std::string Link(const std::string& name, const std::string& target) {
        fs::create_directories(folder);
        const fs::path link = folder / name;
        fs::create_symlink(target, link);
        return link.string();
    }
    // Starts a box and links it under the given name. Its index in boxes follows the order of the
    // calls, and the tests rely on that when they look at boxes[0] or boxes[2].
    std::string AddBox(const std::string& name, sim::Options options = {}) {
        boxes.push_back(StartBox(std::move(options)));
        return Link(name, boxes.back()->SlavePath());
    }
    // Sets the folder only in the child's environment, so the search sees the test's links and not
    // the serial devices of the machine.
    CliResult Run(const std::vector<std::string>& args) {
        return RunCli(args, {"CARTLOADER_SERIAL_DIR=" + folder.string()});
    }

    // Only a path until Link creates the folder. It can use tmp here because the members of the
    // base class are constructed first.
    fs::path folder = tmp.Path("serial");
    // Owns the boxes until the test ends, so their devices stay there for every run of the program
    // within a test.
    std::vector<std::unique_ptr<sim::CCartBox>> boxes;
};

TEST_F(CliDiscoveryTest, AutoUsesTheOneDeviceWhereABoxAnswers) {
    const std::string silent = AddBox("a-silent", Silent());
    const std::string answering = AddBox("b-box");
    const std::string gone = Link("c-gone", tmp.Path("no-such-tty").string());

    const CliResult result = Run({"probe", "--port", "auto"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.OutLines(),
              (std::vector<std::string>{text::kConnected, "此卡盒的类型是32Mb子卡！"}));
    // Both boxes were asked; only the one that answered was used.
    ASSERT_TRUE(boxes[0]->WaitForFrames(1, 10s));
    // The silent box was asked once with 0x80 by the search and never got the 0x81 that would show
    // the program going on with it.
    EXPECT_EQ(CountCommand(*boxes[0], 0x80), 1U);
    EXPECT_EQ(CountCommand(*boxes[0], 0x81), 0U);
    // The end of the program does not by itself show that the box has recorded all that was sent,
    // so the count waits until 0x8F has arrived.
    ASSERT_TRUE(boxes[1]->WaitForCommand(0x8F, 10s));
    EXPECT_EQ(CountCommand(*boxes[1], 0x80), 2U);  // the search, then the probe
    (void)silent;
    (void)answering;
    (void)gone;
}

// Three searches that must fail, each on what the one before left in the folder: two boxes
// answering, then none, then no devices at all.
TEST_F(CliDiscoveryTest, AutoFailsWithWhatItTried) {
    const std::string first = AddBox("a-box");
    const std::string silent = AddBox("b-silent", Silent());
    const std::string second = AddBox("c-box");
    const std::string gone = Link("d-gone", tmp.Path("no-such-tty").string());

    const CliResult several = Run({"probe", "--port", "auto"});
    EXPECT_EQ(several.status, 1);
    EXPECT_EQ(several.out, "");
    // Each device is listed with its own outcome, in the order of the link names, including the
    // link that leads nowhere.
    const std::string tried = first + " (a box answers), " + silent + " (no answer), " + second +
                              " (a box answers), " + gone + " (no such device)";
    EXPECT_EQ(several.ErrLines(),
              std::vector<std::string>{"cartloader-cli: --port auto: more than one box answers; "
                                       "tried " +
                                       tried + "; name one with --port, or use --port all"});
    // With more than one answer no box may be chosen: even the two that answered got no 0x81.
    for (const auto& box : boxes) EXPECT_EQ(CountCommand(*box, 0x81), 0U);

    // Removes only the links. Both boxes keep running, but the search can no longer find them,
    // which leaves the silent box and the dead link.
    fs::remove(first);
    fs::remove(second);
    const CliResult none = Run({"download", MakeImage(2048), "--port", "all"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.ErrLines(),
              std::vector<std::string>{"cartloader-cli: --port all: no box answers; tried " +
                                       silent + " (no answer), " + gone + " (no such device)"});

    // Made again at once, so that the search meets an empty folder and not a missing one.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const CliResult empty = Run({"probe", "--port", "auto"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.ErrLines(),
              std::vector<std::string>{"cartloader-cli: --port auto: no serial devices found"});
}

TEST_F(CliDiscoveryTest, AllDownloadsIntoEveryBoxThatAnswers) {
    const std::string first = AddBox("a-box");
    AddBox("b-silent", Silent());
    const std::string second = AddBox("c-box");
    const std::string image = MakeImage(3000);

    const CliResult result = Run({"download", image, "--port", "all", "--verify"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Holds(*boxes[0]));
    EXPECT_TRUE(Holds(*boxes[2]));
    // The silent box was left out after the search. It is no failure either: the status is 0 and
    // the summary has no line for it.
    EXPECT_EQ(CountCommand(*boxes[1], 0x81), 0U);
    const auto lines = result.OutLines();
    // Needed before the lookups below: with fewer than three lines the unsigned subtraction would
    // wrap around and index far outside the vector.
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[lines.size() - 3], "summary:");
    EXPECT_EQ(lines[lines.size() - 2], "  " + first + "  ok");
    EXPECT_EQ(lines[lines.size() - 1], "  " + second + "  ok");
}

// The station on every box that answers: each writes the cartridge it holds,
// and the box that does not answer is left alone.
TEST_F(CliDiscoveryTest, StationOnEveryBoxThatAnswers) {
    const std::string first = AddBox("a-box");
    AddBox("b-silent", Silent());
    const std::string second = AddBox("c-box");
    const std::string image = MakeImage(3000);

    const CliResult result = Run({"station", image, "--port", "all", "--count", "2"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Holds(*boxes[0]));
    EXPECT_TRUE(Holds(*boxes[2]));
    EXPECT_EQ(CountCommand(*boxes[1], 0x81), 0U);
    const auto lines = result.OutLines();
    // Looks for the line anywhere, since two boxes work side by side and the order of their lines
    // is not fixed. The port in brackets tells whose line it is.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line == "[" + first + "] " + text::kDownloadDone;
    })) << result.out;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line == "[" + second + "] " + text::kDownloadDone;
    })) << result.out;
    ASSERT_FALSE(lines.empty());
    // The total covers all boxes: one cartridge in each of the two that answer makes 2 good, and
    // the silent box does not count as failed.
    EXPECT_TRUE(lines.back().ends_with("2 good, 0 failed")) << lines.back();
}

TEST_F(CliDiscoveryTest, EveryDeviceIsAskedAtOnce) {
    // Three boxes that never answer: asked one after the other, each would
    // be given up only after 800 ms of silence (two empty reads of 400 ms),
    // so the last would hear 80 00 at least 1.6 s after the first.
    for (const char* name : {"a", "b", "c"}) AddBox(name, Silent());
    const CliResult result = Run({"probe", "--port", "all"});
    EXPECT_EQ(result.status, 1);
    std::vector<std::chrono::steady_clock::time_point> asked;
    for (const auto& box : boxes) {
        ASSERT_TRUE(box->WaitForFrames(1, 10s));
        const auto frames = box->Frames();
        // Exactly one frame means the box was asked once, so the time of frames[0] is the moment
        // the search reached it.
        ASSERT_EQ(frames.size(), 1U);
        asked.push_back(frames[0].at);
    }
    const auto [first, last] = std::minmax_element(asked.begin(), asked.end());
    // The limit lies between the two behaviours: asked at once, the boxes hear the question almost
    // together, and asked in turn, at least 1600 ms apart. That leaves a slow machine some room
    // without letting a search in turn pass.
    EXPECT_LT(*last - *first, 1000ms);
}

TEST_F(CliTest, VersionComesFromTheBuild) {
    const CliResult result = RunCli({"--version"});
    EXPECT_EQ(result.status, 0);
    // Built from the CARTLOADER_VERSION constant, so a new version number needs no change here.
    // The whole output is compared, including the line end.
    EXPECT_EQ(result.out, std::string("cartloader-cli ") + CARTLOADER_VERSION + "\n");
    EXPECT_EQ(result.err, "");
}

}  // namespace

}  // namespace cli_ports_test
