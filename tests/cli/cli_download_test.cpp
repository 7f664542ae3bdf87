// cartloader-cli download: the log lines, the read-back check, several boxes
// at once and Ctrl-C.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>

#include "CliFixture.h"
#include "core/Texts.h"

namespace cli_download_test {

namespace {

using namespace std::chrono_literals;

// This is 200 blocks of 512 bytes, 102400 in all. The tests below spell out that number, its last
// offset 102399 and the rounded size, so they change together with it.
constexpr size_t kImageSize = size_t{100} * 1024;

// The download itself succeeds in every case, so kDownloadDone is expected even where the status
// is 1. Only the read-back differs, and its verdict has to be the last line.
TEST_F(CliTest, DownloadWithVerify) {
    struct Case {
        const char* name;
        std::vector<std::string> boxOptions;
        int status;
        std::string lastLine;
    };
    // Offsets 0 and 102399 are the two ends of the image, where a comparison that starts late or
    // stops early would miss the difference. The line gives the offset in decimal and hex: 12345
    // is 0x3039.
    const Case cases[] = {
        {"same", {}, 0, "verify: ok (102400 bytes)"},
        {"first byte flipped",
         {"--sim-corrupt", "0"},
         1,
         "verify: first difference at offset 0 (0x0)"},
        {"one byte flipped",
         {"--sim-corrupt", "12345"},
         1,
         "verify: first difference at offset 12345 (0x3039)"},
        {"last byte flipped",
         {"--sim-corrupt", "102399"},
         1,
         "verify: first difference at offset 102399 (0x18FFF)"},
    };
    const std::string path = MakeImage(kImageSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"download", path, "--sim", "--verify"};
        args.insert(args.end(), c.boxOptions.begin(), c.boxOptions.end());
        const CliResult result = RunCli(args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "");
        const auto lines = result.OutLines();
        ASSERT_GE(lines.size(), 4U);
        EXPECT_EQ(lines[0], text::kSeparator);
        EXPECT_EQ(lines[1], text::kDownloadFile + path);
        // The second figure is in units of 1048576 bytes: 102400 / 1048576 is 0.0977, shown as
        // 0.10.
        EXPECT_EQ(lines[2], "文件大小：102400Byte, 0.10M.");
        EXPECT_EQ(lines[3].rfind(text::kFileDate, 0), 0U);
        EXPECT_TRUE(Contains(lines, text::kDownloadDone));
        EXPECT_EQ(lines.back(), c.lastLine);
        // A read-back, compared on the way: nothing of an upload into a file.
        const auto started = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind(text::kVerifyStart, 0) == 0;
        });
        EXPECT_NE(started, lines.end());
        // The read-back uses the upload commands of the box, so this guards against the lines of
        // an upload into a file slipping into the log.
        for (const std::string& line : lines) {
            EXPECT_NE(line.rfind(text::kUploadTo, 0), 0U) << line;
            EXPECT_NE(line, text::kUploadDone);
        }
    }
}

// Both downloads go through, but one box returns a wrong byte on the read-back. The verdict has to
// stay with its own port, in the prefixed log lines and in the summary, while one bad cartridge is
// enough for status 1.
TEST_F(CliTest, VerifyOnSeveralPortsJudgesEachCartridge) {
    const std::string path = MakeImage(20000);
    auto good = StartBox();
    sim::Options corrupt;
    // The byte is changed in the body of the read-back, not in the download. Offset 15000 lies
    // inside block 29, at byte 152 (29 * 512 = 14848), so the verdict must count bytes over the
    // whole image and not within a block.
    corrupt.faults.push_back({.stage = sim::Stage::UploadBody, .kind = sim::FaultKind::Corrupt,
                              .offset = 15000});
    auto bad = StartBox(corrupt);
    const std::string a = good->SlavePath();
    const std::string b = bad->SlavePath();
    const CliResult result = RunCli({"download", path, "--verify", "--port", a, "--port", b});
    EXPECT_EQ(result.status, 1);
    const auto lines = result.OutLines();
    EXPECT_TRUE(Contains(lines, "[" + a + "] verify: ok (20000 bytes)"));
    EXPECT_TRUE(Contains(lines, "[" + b + "] verify: first difference at offset 15000 (0x3A98)"));
    const auto summary = std::find(lines.begin(), lines.end(), "summary:");
    // The heading and a row for each port, with nothing after them. A missing heading would give 0
    // here and stop the test before summary[1] is read.
    ASSERT_EQ(lines.end() - summary, 3);
    EXPECT_TRUE(summary[1].ends_with("  ok")) << summary[1];
    EXPECT_TRUE(summary[2].ends_with("verify: first difference at offset 15000 (0x3A98)"))
        << summary[2];
}

// The limit is what a block count of two bytes can hold: 65535 * 512 is 33553920 bytes, and one
// byte more needs 65536 blocks. Both sizes are refused from the file alone, so the box must see no
// frame.
TEST_F(CliTest, ImageThatCannotBeDownloaded) {
    struct Case {
        uintmax_t size;
        const char* refusal;
    };
    auto box = StartBox();
    for (const Case c : {Case{0, text::kEmptyImage}, Case{65535 * 512 + 1, text::kImageTooLarge}}) {
        SCOPED_TRACE(c.size);
        const auto path = tmp.Path("refused.bin");
        // resize_file needs an existing file, and emptying it first means each pass grows it from
        // nothing.
        WriteFile(path, {});
        std::filesystem::resize_file(path, c.size);  // sparse: no need to write 32 MiB
        const CliResult result = RunCli({"download", path.string(), "--port", box->SlavePath()});
        EXPECT_EQ(result.status, 1);
        // The refusal is the fifth and last line. No kDownloadAborted follows, unlike in runs that
        // fail after talking to the box.
        ASSERT_EQ(result.OutLines().size(), 5U);
        EXPECT_EQ(result.OutLines().back(), c.refusal);
    }
    EXPECT_TRUE(box->Frames().empty());
}

// Only a sub-card that the answer to 81 00 names limits the image: A0 and a
// master card's A2 go on to the erase, as in the window.
TEST_F(CliTest, OnlyASubCardNamedByTheAnswerLimitsTheImage) {
    // The code and status are the two bytes of the answer that the box is made to give to 81 00;
    // refused tells whether the run must stop before the erase.
    struct Case {
        uint8_t code;
        uint8_t status;
        uintmax_t size;
        bool refused;
    };
    // The first three sizes are one byte over 8388608. Only A1 02 turns that into a refusal; the
    // same size under A0 or A2 reaches the erase.
    const Case cases[] = {
        {0xA0, 0x00, 8 * 1024 * 1024 + 1, false},
        {0xA2, 0x24, 8 * 1024 * 1024 + 1, false},
        {0xA1, 0x02, 8 * 1024 * 1024 + 1, true},
        {0xA1, 0x01, 4 * 1024 * 1024, false},
    };
    const auto path = tmp.Path("large.bin");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.code} << " " << int{c.status} << ", "
                                        << std::dec << c.size << " bytes");
        WriteFile(path, {});
        std::filesystem::resize_file(path, c.size);
        sim::Options options;
        // An erase ends the run at once: what counts is whether one is asked for.
        options.faults = {{.stage = sim::Stage::IdentifyDownload, .kind = sim::FaultKind::Reply,
                           .code = c.code, .status = c.status},
                          {.stage = sim::Stage::Erase, .kind = sim::FaultKind::Reply, .code = 0xA4,
                           .status = 0x01}};
        auto box = StartBox(options);
        const CliResult result = RunCli({"download", path.string(), "--port", box->SlavePath()});
        EXPECT_EQ(result.status, 1);
        const auto lines = result.OutLines();
        ASSERT_GE(lines.size(), 2U);
        // Rounded up, so a started block counts as a whole one: 8388609 bytes give 16385 blocks,
        // 0x4001. The erase frame carries the low byte first, "84 00 01 40"; 4 MiB give 8192
        // blocks and "84 00 00 20".
        const size_t blocks = (c.size + 511) / 512;
        char erase[32];
        std::snprintf(erase, sizeof erase, "84 00 %02zX %02zX", blocks & 0xFF, (blocks >> 8) & 0xFF);
        if (c.refused) {
            EXPECT_EQ(lines[lines.size() - 2], "下载文件太大，超过此卡盒的容量（8388608Byte），不能下载！");
            // No 84 between the two frames: the cartridge keeps its contents when the image is
            // refused.
            EXPECT_EQ(AllFrameHeads(*box, 2), (std::vector<std::string>{"81 00", "8F 01"}));
        } else {
            EXPECT_EQ(lines[lines.size() - 2], text::kEraseError);
            EXPECT_EQ(AllFrameHeads(*box, 3), (std::vector<std::string>{"81 00", erase, "8F 01"}));
        }
        EXPECT_EQ(lines.back(), text::kDownloadAborted);
    }
}

// The box answers the first command of a transfer with a code that answers no
// first command (A8 00, the answer to a block): the run fails with the reply
// handler's line, and the box is told 8F 01 twice, by the reply handler and by
// the transfer's ending.
TEST_F(CliTest, UnusableIdentificationAnswerStopsTheBoxTwice) {
    // The field begin is the first frame that the command sends, 81 00 for a download and 82 00
    // for an upload.
    struct Case {
        const char* command;
        sim::Stage stage;
        const char* begin;
    };
    const std::string path = MakeImage(2000);
    const std::string target = tmp.Path("upload.bin").string();
    for (const Case c : {Case{"download", sim::Stage::IdentifyDownload, "81 00"},
                         Case{"upload", sim::Stage::IdentifyUpload, "82 00"}}) {
        SCOPED_TRACE(c.command);
        sim::Options options;
        options.faults.push_back(
            {.stage = c.stage, .kind = sim::FaultKind::Reply, .code = 0xA8, .status = 0x00});
        auto box = StartBox(options);
        const bool upload = c.stage == sim::Stage::IdentifyUpload;
        const CliResult result = RunCli({c.command, upload ? target : path, "--port", box->SlavePath()});
        EXPECT_EQ(result.status, 1);
        ASSERT_FALSE(result.OutLines().empty());
        // The handler's line ends the output here, with no abort line after it.
        EXPECT_EQ(result.OutLines().back(), text::kDataError);
        EXPECT_EQ(AllFrameHeads(*box, 3), (std::vector<std::string>{c.begin, "8F 01", "8F 01"}));
        // The upload fails before it has data, so neither the target nor its partial file may be
        // left.
        EXPECT_FALSE(std::filesystem::exists(target));
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    }
}

// A silent second box must not disturb the first: the first still gets the whole image, and only
// the status and the second row of the summary tell of the failure.
TEST_F(CliTest, SeveralPortsAtOnce) {
    const std::string path = MakeImage(kImageSize);
    for (const bool secondFails : {false, true}) {
        SCOPED_TRACE(secondFails ? "second box silent" : "both boxes answer");
        auto first = StartBox();
        sim::Options silent;
        if (secondFails) {
            silent.faults.push_back({sim::Stage::IdentifyDownload, sim::FaultKind::NoReply});
        }
        auto second = StartBox(silent);
        const std::string a = first->SlavePath();
        const std::string b = second->SlavePath();

        const CliResult result = RunCli({"download", path, "--port", a, "--port", b});
        EXPECT_EQ(result.status, secondFails ? 1 : 0);
        const auto lines = result.OutLines();
        const auto summary = std::find(lines.begin(), lines.end(), "summary:");
        ASSERT_NE(summary, lines.end());
        // The lines of the two runs can mix, so each one before the summary has to name its port
        // in front.
        for (auto line = lines.begin(); line != summary; ++line) {
            EXPECT_TRUE(line->rfind("[" + a + "] ", 0) == 0 || line->rfind("[" + b + "] ", 0) == 0)
                << *line;
        }
        EXPECT_TRUE(Contains(lines, "[" + a + "] " + text::kDownloadDone));
        ASSERT_EQ(lines.end() - summary, 3);
        // Builds a predicate for one summary row: the port at the start, the outcome at the end,
        // any padding between. It keeps copies of both strings, so it does not depend on how long
        // the arguments live.
        const auto row = [](const std::string& port, const std::string& outcome) {
            return [port, outcome](const std::string& line) {
                // The size is tested before the subtraction, which would wrap around for a line
                // shorter than the outcome.
                return line.rfind("  " + port + " ", 0) == 0 && line.size() >= outcome.size() &&
                       line.compare(line.size() - outcome.size(), outcome.size(), outcome) == 0;
            };
        };
        EXPECT_PRED1(row(a, "  ok"), summary[1]);
        EXPECT_PRED1(row(b, secondFails ? "  " + English(LineKind::IdentifyTimeout) : "  ok"),
                     summary[2]);
        EXPECT_TRUE(Holds(*first));
        EXPECT_EQ(Holds(*second), !secondFails);
    }
}

// The status follows the shell's convention of 128 plus the signal number, for example 130 for
// SIGINT and 143 for SIGTERM. The box has to be told to stop, and an upload must leave the file
// that stood at the target.
TEST_F(CliTest, StopSignalsEndTheTransferAsCtrlCDoes) {
    struct Case {
        const char* name;
        bool upload;
        int signal;
    };
    const std::string path = MakeImage(kImageSize);
    const std::string target = tmp.Path("upload.bin").string();
    const auto old = Pattern(777, 1);
    const Case cases[] = {
        {"Ctrl-C during the erase", false, SIGINT},
        {"Ctrl-C during an upload", true, SIGINT},
        {"terminated during an upload", true, SIGTERM},
        {"terminal closed during the erase", false, SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so every run starts with the same old file to preserve.
        WriteFile(target, old);
        sim::Options options;
        options.eraseMs = 60000;  // the erase outlasts the test
        options.paced = true;     // so does the upload of 4 MiB
        auto box = StartBox(options);
        CCliProcess cli({c.upload ? "upload" : "download", c.upload ? target : path, "--port",
                         box->SlavePath()});
        ASSERT_TRUE(cli.Started());
        // The signal waits until the box has the erase (84) or a request for a packet (8A). Sent
        // sooner, it could hit the program before the transfer had begun.
        ASSERT_TRUE(box->WaitForCommand(c.upload ? 0x8A : 0x84, 30s));
        if (c.upload) {
            // The partial file is its owner's alone while the upload runs.
            EXPECT_EQ(std::filesystem::status(target + ".part").permissions(),
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        }
        cli.Signal(c.signal);
        const CliResult result = cli.Wait();
        EXPECT_EQ(result.status, 128 + c.signal);
        ASSERT_FALSE(result.OutLines().empty());
        EXPECT_EQ(result.OutLines().back(),
                  c.upload ? text::kUploadAborted : text::kDownloadAborted);
        // The program has ended: the abort is the one last frame.
        ASSERT_TRUE(box->WaitForCommand(0x8F, 10s));
        const auto heads = AllFrameHeads(*box, 1);
        EXPECT_EQ(heads.back(), "8F 01");
        // Exactly one abort: a signal must not lead to the doubled 8F 01 that an unusable
        // identification answer causes.
        EXPECT_EQ(std::count(heads.begin(), heads.end(), "8F 01"), 1);
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_FALSE(std::filesystem::exists(target + ".part"));
    }
}

// The box's cable pulled during the download: the run fails with the
// phase's error line; plugged in again, the next run opens the same port and
// the download goes through.
TEST_F(CliTest, UnpluggedBoxFailsTheRunAndTheNextRunWorks) {
    const std::string path = MakeImage(kImageSize);
    sim::Options options;
    options.pluggable = true;
    // The cable goes during the data, after the erase, so the line expected below is
    // kDownloadError and not kEraseError.
    options.faults.push_back({sim::Stage::Data, sim::FaultKind::Unplug, 5});
    auto box = StartBox(options);
    const CliResult failed = RunCli({"download", path, "--port", box->SlavePath()});
    EXPECT_NE(failed.status, 0);
    const auto lines = failed.OutLines();
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[lines.size() - 2], text::kDownloadError);
    EXPECT_EQ(lines.back(), text::kDownloadAborted);
    // Makes sure that the run failed through the unplugging, before the next run is tried on a
    // port that is gone.
    ASSERT_TRUE(box->Unplugged());

    const CliResult away = RunCli({"download", path, "--port", box->SlavePath()});
    EXPECT_NE(away.status, 0);

    ASSERT_TRUE(box->Replug());
    // The path of the port is the same as before the unplugging. This run can succeed only if the
    // fault, still in the box's options, does not strike a second time.
    const CliResult again = RunCli({"download", path, "--port", box->SlavePath()});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_TRUE(Contains(again.OutLines(), text::kDownloadDone));
    EXPECT_TRUE(Holds(*box));
}

// SIGKILL cannot be caught, so the program gets no chance to tidy up. The old file survives
// because the data goes into the ".part" file first; that file may remain, and the test does not
// ask about it.
TEST_F(CliTest, KilledDuringAnUploadLeavesTheOldFile) {
    const std::string target = tmp.Path("upload.bin").string();
    const auto old = Pattern(777, 2);
    WriteFile(target, old);
    sim::Options options;
    options.paced = true;  // 4 MiB at the line's rate: the upload is still running
    auto box = StartBox(options);
    CCliProcess cli({"upload", target, "--port", box->SlavePath()});
    ASSERT_TRUE(cli.Started());
    // An upload opens with 82 00 and then asks with 8A, so four frames mean that the transfer is
    // past its first packet.
    ASSERT_TRUE(box->WaitForFrames(4, 30s));  // packets are arriving
    cli.Signal(SIGKILL);
    EXPECT_EQ(cli.Wait().status, 128 + SIGKILL);
    EXPECT_EQ(ReadFile(target), old);
}

}  // namespace

}  // namespace cli_download_test
