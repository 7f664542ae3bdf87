// cartloader-cli station: boxes whose cartridges come and go on schedules of
// their own, the report, the summary, a box that stops answering, and Ctrl-C
// during a write.
#include <chrono>
#include <csignal>
#include <map>

#include "CliFixture.h"
#include "JsonLine.h"
#include "core/Texts.h"
#include "files/Sha256.h"
#include "sim/SwapPlan.h"

namespace cli_station_test {

namespace {

using namespace std::chrono_literals;

// Long enough for anything on a loaded machine; the waits end at the event.
constexpr auto kGenerous = 180s;

sim::Options Scheduled(const char* schedule) {
    sim::Options options;
    std::string error;
    EXPECT_TRUE(sim::ParseSwaps(schedule, options.swaps, error)) << error;
    return options;
}

std::string Padded(std::string text, size_t width) {
    text.resize(std::max(width, text.size()), ' ');
    return text;
}

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// A: a new cartridge the moment the last one is done, three in all. B: the
// same with a pause, and its second cartridge refuses a block. C: a master
// card, which is not written, then a sub-card that stays in for a while after
// it is done. Every cartridge is written once; the report, the box lines and
// the summary agree.
TEST_F(CliTest, StationWritesEveryCartridgeOnce) {
    const std::string path = MakeImage(5 * 512 - 100);  // 5 blocks
    auto a = StartBox(Scheduled("used:out,0s:in,used:out,0s:in,used:out"));
    sim::Options bOptions = Scheduled("used:out,300ms:in,used:out,300ms:in,used:out");
    bOptions.faults.push_back({.stage = sim::Stage::Data, .kind = sim::FaultKind::Reply,
                               .occurrence = 5 + 2, .code = 0xA8, .status = 0x02});
    auto b = StartBox(bOptions);
    sim::Options cOptions = Scheduled("seen+1500ms:out,0s:in:sub32,used+2500ms:out");
    cOptions.card = sim::Card::Master;
    auto c = StartBox(cOptions);
    const std::string pa = a->SlavePath(), pb = b->SlavePath(), pc = c->SlavePath();
    const auto report = tmp.Path("loads.jsonl");

    CCliProcess station({"station", path, "--port", pa, "--port", pb, "--port", pc, "--verify",
                         "--report", report.string()});
    for (const auto* box : {a.get(), b.get(), c.get()}) ASSERT_TRUE(box->WaitSwapsDone(kGenerous));
    // Every slot is empty now and every result was handed on before: a stop
    // with no transfer under way.
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 1);  // one cartridge failed

    // The boxes' side: each sub-card erased and written once.
    const auto writtenOnce = [](const sim::CCartBox& box, std::vector<uint32_t> downloads) {
        SCOPED_TRACE(box.SlavePath());
        const auto insertions = box.Insertions();
        ASSERT_EQ(insertions.size(), downloads.size());
        for (size_t i = 0; i < insertions.size(); ++i) {
            SCOPED_TRACE("cartridge " + std::to_string(i + 1));
            const bool sub = insertions[i].card == sim::Card::Sub32;
            EXPECT_EQ(insertions[i].erases, sub ? 1U : 0U);
            EXPECT_EQ(insertions[i].downloads, downloads[i]) << insertions[i].erases;
            EXPECT_TRUE(insertions[i].removed);
        }
    };
    writtenOnce(*a, {1, 1, 1});
    writtenOnce(*b, {1, 0, 1});
    writtenOnce(*c, {0, 1});

    // The report: one JSON object per cartridge, in each box's order.
    std::string sha;
    ASSERT_TRUE(CSha256::OfFile(path, sha));
    const auto entries = ReadReport(report);
    ASSERT_EQ(entries.size(), 8U) << result.out << result.err;
    std::map<std::string, std::vector<JsonObject>> byPort;
    for (const JsonObject& entry : entries) {
        EXPECT_EQ(Text(entry, "image"), path);
        EXPECT_EQ(Text(entry, "sha256"), sha);
        EXPECT_TRUE(Text(entry, "time").ends_with("Z")) << Text(entry, "time");
        byPort[Text(entry, "port")].push_back(entry);
    }
    struct Expected {
        std::string port;
        std::vector<std::string> results;
    };
    for (const Expected& e : {Expected{pa, {"good", "good", "good"}},
                              Expected{pb, {"good", "failed", "good"}},
                              Expected{pc, {"not written", "good"}}}) {
        SCOPED_TRACE(e.port);
        const auto& got = byPort[e.port];
        ASSERT_EQ(got.size(), e.results.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(Text(got[i], "result"), e.results[i]);
            if (e.results[i] == "good") {
                EXPECT_EQ(Text(got[i], "cartridge"), "32Mb子卡");
                EXPECT_TRUE(IsNull(got[i], "failure"));
                EXPECT_TRUE(IsSeconds(got[i], "write_s"));
                EXPECT_TRUE(IsSeconds(got[i], "verify_s"));
            }
        }
    }
    EXPECT_EQ(Text(byPort[pb][1], "failure"), text::kDownloadError);
    EXPECT_TRUE(IsSeconds(byPort[pb][1], "write_s"));
    EXPECT_TRUE(IsNull(byPort[pb][1], "verify_s"));
    EXPECT_EQ(Text(byPort[pc][0], "failure"), text::kNotSubCard);
    EXPECT_TRUE(IsNull(byPort[pc][0], "cartridge"));
    EXPECT_TRUE(IsNull(byPort[pc][0], "write_s"));

    // Standard output: the log lines after their ports, then the summary.
    const auto lines = result.OutLines();
    EXPECT_EQ(Count(lines, "[" + pb + "] " + text::kDownloadError), 1U);
    EXPECT_EQ(Count(lines, "[" + pc + "] " + text::kNotSubCard), 1U);
    EXPECT_EQ(Count(lines, "[" + pa + "] " + text::kDownloadDone), 3U);
    EXPECT_EQ(Count(lines, "[" + pa + "] verify: ok (2460 bytes)"), 3U);
    const size_t width = std::max({pa.size(), pb.size(), pc.size(), size_t{5}});
    const auto summary = std::find(lines.begin(), lines.end(), "summary:");
    ASSERT_NE(summary, lines.end());
    EXPECT_EQ(std::vector<std::string>(summary + 1, lines.end()),
              (std::vector<std::string>{
                  "  " + Padded(pa, width) + "  3 good, 0 failed",
                  "  " + Padded(pb, width) + "  2 good, 1 failed",
                  "  " + Padded(pc, width) + "  1 good, 0 failed, 1 not written",
                  "  " + Padded("total", width) + "  6 good, 1 failed, 1 not written",
              }));

    // Standard error is no terminal: one line per event.
    const auto events = result.ErrLines();
    EXPECT_TRUE(Contains(events, pb + "  take out ✗ " + English(LineKind::DownloadError) + "  1 good, 1 failed"));
    EXPECT_TRUE(Contains(events, pc + "  take out ✗ " + English(LineKind::NotSubCard) +
                                     "  0 good, 0 failed, 1 not written"));
    EXPECT_TRUE(Contains(events, pa + "  take out ✓  3 good, 0 failed"));
}

// Ctrl-C while one box erases: the box is told 8F 01, the cartridge is
// reported as interrupted, the other box is left alone, and the status is 130.
TEST_F(CliTest, StationStoppedDuringAWrite) {
    const std::string path = MakeImage(4096);
    sim::Options slow;
    slow.eraseMs = 600'000;  // until it is stopped
    auto writing = StartBox(slow);
    sim::Options empty;
    empty.card = sim::Card::None;
    auto idle = StartBox(empty);
    const auto report = tmp.Path("loads.jsonl");

    CCliProcess station({"station", path, "--port", writing->SlavePath(), "--port",
                         idle->SlavePath(), "--report", report.string()});
    ASSERT_TRUE(writing->WaitForCommand(0x84, kGenerous));
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 130);

    const auto frames = writing->Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(Hex(frames.back().bytes), "8F 01");
    for (const std::string& head : FrameHeads(idle->Frames())) {
        EXPECT_TRUE(head == "81 00" || head == "8F 01") << head;
    }

    const auto entries = ReadReport(report);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(Text(entries[0], "port"), writing->SlavePath());
    EXPECT_EQ(Text(entries[0], "result"), "interrupted");
    const auto lines = result.OutLines();
    EXPECT_TRUE(Contains(lines, "[" + writing->SlavePath() + "] " + text::kDownloadAborted));
    ASSERT_GE(lines.size(), 3U);
    EXPECT_TRUE(lines[lines.size() - 3].ends_with("  0 good, 0 failed, 1 interrupted"));
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("  0 good, 0 failed"));
}

// A box that does not answer twice is reported once and asked again; when it
// answers, its cartridge is written. --count 1 then ends the run.
TEST_F(CliTest, StationWaitsForABoxThatStopsAnswering) {
    const std::string path = MakeImage(2048);
    sim::Options quiet;
    for (const int occurrence : {0, 1}) {
        quiet.faults.push_back({.stage = sim::Stage::IdentifyDownload,
                                .kind = sim::FaultKind::NoReply,
                                .occurrence = occurrence});
    }
    auto box = StartBox(quiet);
    const std::string port = box->SlavePath();
    const CliResult result = RunCli({"station", path, "--port", port, "--count", "1"});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(Holds(*box));
    EXPECT_EQ(Count(result.OutLines(), "[" + port + "] " + text::kIdentifyTimeout), 1U);
    const auto events = result.ErrLines();
    const auto silent = std::find(events.begin(), events.end(),
                                  port + "  no answer ✗ " + English(LineKind::IdentifyTimeout) + "  0 good, 0 failed");
    ASSERT_NE(silent, events.end());
    EXPECT_NE(std::find(silent, events.end(), port + "  take out ✓  1 good, 0 failed"), events.end());
}

// Simulated boxes made by the program itself, with a schedule: --count ends it.
TEST_F(CliTest, StationOnSimulatedBoxes) {
    const std::string path = MakeImage(1024);
    const CliResult result = RunCli({"station", path, "--sim-boxes", "3", "--sim-swap",
                                     "used:out,0s:in,loop", "--count", "4"});
    EXPECT_EQ(result.status, 0);
    const auto lines = result.OutLines();
    ASSERT_GE(lines.size(), 5U);
    EXPECT_EQ(lines[lines.size() - 5], "summary:");
    EXPECT_TRUE(lines.back().ends_with("  4 good, 0 failed")) << lines.back();
}

}  // namespace

}  // namespace cli_station_test
