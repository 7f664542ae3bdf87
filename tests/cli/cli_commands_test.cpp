// cartloader-cli probe, upload and ports, its help, and what it says when it
// cannot start.
#include <chrono>
#include <filesystem>

#include "CliFixture.h"
#include "core/Texts.h"

namespace cli_commands_test {

namespace {

using namespace std::chrono_literals;

// Each case runs against a live simulated box, so a port opened too early would leave frames
// behind. A usage error must give status 2, an empty standard output and one exact line on
// standard error, and the box must have received nothing.
TEST_F(CliTest, UsageErrorsTouchNoPort) {
    struct Case {
        std::vector<std::string> args;  // the box's port is added
        std::string error;              // the one line on standard error
    };
    // The image exists, so in the cases that name it the expected error comes from the options and
    // not from a file that cannot be read.
    const std::string path = MakeImage(4096);
    const std::string missing = tmp.Path("missing.bin").string();
    // Some cases rely on the port added in the loop. With "--port /dev/null" or "--port all", the
    // upload ends up with two ports, which is what "at most one --port" objects to; "--port auto"
    // likewise is no longer alone.
    const Case cases[] = {
        {{"download", missing}, "cartloader-cli: cannot read image " + missing + ": no such file"},
        {{"download", tmp.Path("").string()},
         "cartloader-cli: cannot read image " + tmp.Path("").string() + ": is a folder"},
        {{"download"}, "cartloader-cli: IMAGE is missing (see cartloader-cli --help)"},
        {{"download", path, "--frob"},
         "cartloader-cli: unknown option '--frob' (see cartloader-cli --help)"},
        {{"download", path, "--port", "COM9"},
         "cartloader-cli: bad value 'COM9' for --port (COM1, COM2 or a device path) (see "
         "cartloader-cli --help)"},
        {{"upload", path, "--port", "/dev/null"},
         "cartloader-cli: 'upload' reads one box: give at most one --port (see cartloader-cli "
         "--help)"},
        {{"probe", "--sim-card", "sub64"},
         "cartloader-cli: --sim-card needs --sim (see cartloader-cli --help)"},
        {{"station"}, "cartloader-cli: IMAGE is missing (see cartloader-cli --help)"},
        {{"station", missing}, "cartloader-cli: cannot read image " + missing},
        {{"station", path, "--count", "0"},
         "cartloader-cli: bad value '0' for --count (from 1) (see cartloader-cli --help)"},
        {{"download", path, "--report", "r.jsonl"},
         "cartloader-cli: --report belongs to 'station' (see cartloader-cli --help)"},
        {{"download", path, "--sim-boxes", "2"},
         "cartloader-cli: --sim-boxes belongs to 'station' (see cartloader-cli --help)"},
        {{"probe", "--sim", "--sim-swap", "used:out,1s:in"},
         "cartloader-cli: --sim-swap belongs to 'station' (see cartloader-cli --help)"},
        {{"station", path, "--sim-swap", "3s:out"},
         "cartloader-cli: --sim-swap needs --sim (see cartloader-cli --help)"},
        {{"station", path, "--sim", "--sim-swap", "3s:gone"},
         "cartloader-cli: schedule '3s:gone': 'gone' is not out, in, or in:KIND (sub32, "
         "sub64, master:MIB, unsupported) (see cartloader-cli --help)"},
        {{"station", path, "--report", tmp.Path("").string()},
         "cartloader-cli: cannot write the report " + tmp.Path("").string() + ": Is a directory"},
        {{"probe", "--port", "auto"},
         "cartloader-cli: --port auto goes alone, without other ports (see cartloader-cli "
         "--help)"},
        {{"upload", path, "--port", "all"},
         "cartloader-cli: 'upload' reads one box: give at most one --port (see cartloader-cli "
         "--help)"},
    };
    // One box serves all the cases and keeps its frames across them, so the single check after the
    // loop covers every run.
    auto box = StartBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = c.args;
        // The port goes after the case's own arguments, so {"download"} becomes "download --port
        // PATH" and still has no IMAGE.
        args.insert(args.end(), {"--port", box->SlavePath()});
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // Comparing the whole list also fails when a second line follows the right one.
        EXPECT_EQ(result.ErrLines(), std::vector<std::string>{c.error});
    }
    EXPECT_TRUE(box->Frames().empty());
}

// The target must change only when an upload completes. Both passes share one target file, so the
// second can show that a failed upload leaves the result of the first alone.
TEST_F(CliTest, UploadIntoAFile) {
    // A master card of 1 MiB whose contents the box keeps in a file.
    image = Pattern(1 << 20, 3);
    const auto cartridge = tmp.Path("cartridge.bin");
    WriteFile(cartridge, image);
    const std::string target = tmp.Path("copy.bin").string();
    // The order matters: the complete upload has to come first, because the failing pass expects
    // its copy to be there still.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "box falls silent" : "complete");
        sim::Options options;
        options.card = sim::Card::Master;
        options.masterMiB = 1;
        options.cartridgePath = cartridge.string();
        // The fault sits after the identification, so the upload has begun and the three opening
        // lines checked below appear in this pass too.
        if (fails) options.faults.push_back({sim::Stage::UploadHeader, sim::FaultKind::NoReply, 5});
        auto box = StartBox(options);
        const CliResult result = RunCli({"upload", target, "--port", box->SlavePath()});
        const auto lines = result.OutLines();
        // An assertion that stops the test, since the lines below are read by index from both ends
        // of the list.
        ASSERT_GE(lines.size(), 3U);
        EXPECT_EQ(lines[0], text::kTransferSeparator);
        EXPECT_EQ(lines[1], text::kUploadTo + target);
        // rfind with position 0 can match only at the start, which makes this a prefix test; the
        // rest of the line is left open.
        EXPECT_EQ(lines[2].rfind(text::kUploadStart, 0), 0U);
        if (fails) {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(lines.back(), text::kUploadAborted);
            EXPECT_EQ(lines[lines.size() - 2], text::kUploadTimeout);
            // The copy of the complete upload before stays as it was.
            EXPECT_EQ(ReadFile(target), image);
            // The data is collected beside the target under the name with ".part", and a failed
            // run has to remove that file.
            EXPECT_FALSE(std::filesystem::exists(target + ".part"));
        } else {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(lines[lines.size() - 2], text::kUploadDone);
            EXPECT_EQ(ReadFile(target), image);
        }
    }
}

// Each case gets a box of its own, so its frame list holds one probe only. The output is compared
// whole, and the status is 0 only where the probe names a sub-card.
TEST_F(CliTest, ProbeNamesBoxAndCartridge) {
    struct Case {
        const char* name;
        sim::Options options;
        int status;
        std::vector<std::string> lines;
    };
    sim::Options sub64;
    sub64.card = sim::Card::Sub64;
    sim::Options noCard;
    noCard.card = sim::Card::None;
    sim::Options silent;
    // Only the answer to 81 00 is held back. The box still answers 80 00, which is why kConnected
    // comes before the timeout line.
    silent.faults.push_back({sim::Stage::IdentifyDownload, sim::FaultKind::NoReply});
    const Case cases[] = {
        {"sub-card", {}, 0, {text::kConnected, "此卡盒的类型是32Mb子卡！"}},
        {"64 Mbit sub-card", sub64, 0, {text::kConnected, "此卡盒的类型是64Mb子卡！"}},
        {"no cartridge", noCard, 1, {text::kConnected, text::kNoCard}},
        {"no identification", silent, 1, {text::kConnected, text::kIdentifyTimeout}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto box = StartBox(c.options);
        const CliResult result = RunCli({"probe", "--port", box->SlavePath()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.OutLines(), c.lines);
        EXPECT_EQ(result.err, "");
        // The identification is closed again at once.
        ASSERT_TRUE(box->WaitForCommand(0x8F, 10s));
        // The same three frames are expected in every case: even with no answer, 81 00 is sent
        // once and 8F 01 still closes the identification. The wait above is needed because the
        // program can end before the box has recorded its last frame.
        EXPECT_EQ(FrameHeads(box->Frames()), (std::vector<std::string>{"80 00", "81 00", "8F 01"}));
    }
}

// With --sim the boxes live inside the program, so /a and /b need not exist. Seven lines are
// expected: four from the two probes, the heading at index 4 and a row for each port. The value 2
// makes the second row fail, so ports count from 1.
TEST_F(CliTest, SimulatedBoxesInTheProgram) {
    // --sim with several ports, one of them silent: the summary names the failure.
    const CliResult result =
        RunCli({"probe", "--sim", "--port", "/a", "--port", "/b", "--sim-fail-port", "2"});
    EXPECT_EQ(result.status, 1);
    const auto lines = result.OutLines();
    ASSERT_EQ(lines.size(), 7U);
    EXPECT_EQ(lines[4], "summary:");
    EXPECT_EQ(lines[5].substr(lines[5].size() - 4), "  ok");
    const std::string timeout = English(LineKind::IdentifyTimeout);
    EXPECT_TRUE(lines[6].ends_with(timeout)) << lines[6];
}

// The two variables set what COM1 and COM2 stand for in the child process. One names the box's
// terminal, the other a path that is not created; a port that is not present is reported in its
// line and leaves the status at 0.
TEST_F(CliTest, PortsTellsWhatComPortsOpen) {
    auto box = StartBox();
    const std::string missing = tmp.Path("no-such-tty").string();
    const CliResult result =
        RunCli({"ports"}, {"CARTLOADER_COM1=" + box->SlavePath(), "CARTLOADER_COM2=" + missing});
    EXPECT_EQ(result.status, 0);
    const auto lines = result.OutLines();
    EXPECT_TRUE(Contains(lines, "COM1 -> " + box->SlavePath()));
    EXPECT_TRUE(Contains(lines, "COM2 -> " + missing + "  (not present)"));
}

// Help has to win over the check for a missing IMAGE: "download --help" gives 0, where "download"
// alone is a usage error with status 2.
TEST_F(CliTest, HelpOnEveryCommand) {
    // A std::string and not a const char*, because the expected usage text is built with + from a
    // literal and this name.
    for (const std::string command : {"probe", "download", "upload", "ports", "station"}) {
        SCOPED_TRACE(command);
        const CliResult result = RunCli({command, "--help"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out.rfind("usage: cartloader-cli " + command, 0), 0U);
        EXPECT_NE(result.out.find("--sim"), std::string::npos);
    }
    const CliResult overview = RunCli({"--help"});
    EXPECT_EQ(overview.status, 0);
    EXPECT_EQ(overview.out.rfind("usage: cartloader-cli COMMAND", 0), 0U);
}

}  // namespace

}  // namespace cli_commands_test
