// cartloader-cli station on a production line: operators with quick hands,
// boxes whose device goes away and comes back in the middle of a question,
// an erase or the data, an image that does not fit the cartridge, and an
// image that changes while the station runs.
#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "CliFixture.h"
#include "JsonLine.h"
#include "core/Texts.h"
#include "sim/SwapPlan.h"

namespace cli_station_line_test {

namespace {

using namespace std::chrono_literals;

// Long enough for anything on a loaded machine; the waits end at the event.
constexpr auto kGenerous = 180s;

sim::Options Operator(const std::string& schedule) {
    sim::Options options;
    std::string error;
    EXPECT_TRUE(sim::ParseSwaps(schedule, options.swaps, error)) << error;
    return options;
}

// An operator who takes the cartridge out `reaction` after the loader has
// finished with it and puts the next one in `empty` later, `cartridges` in all.
std::string QuickHands(int cartridges, const char* reaction, const char* empty) {
    std::string schedule;
    for (int i = 1; i < cartridges; ++i) {
        schedule += std::string("used+") + reaction + ":out," + empty + ":in,";
    }
    return schedule + "used+" + reaction + ":out";
}

std::vector<std::string> ReportLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

size_t CountWith(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.find(part) != std::string::npos;
    }));
}

// Waits until the report holds `count` lines.
bool WaitForReport(const std::filesystem::path& path, size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (ReportLines(path).size() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Three boxes, an operator at each who swaps the cartridge a moment after the
// loader is done with it and leaves the slot empty for less than a second:
// every cartridge put in is erased and written exactly once, and the report
// has one good line per cartridge written.
TEST_F(CliTest, StationWithQuickHandsWritesEveryCartridgeOnce) {
    const std::string path = MakeImage(3 * 512 - 7);
    constexpr int kCartridges = 4;
    std::vector<std::unique_ptr<sim::CCartBox>> boxes;
    std::vector<std::string> args{"station", path, "--verify"};
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(StartBox(Operator(QuickHands(kCartridges, "150ms", "700ms"))));
        args.insert(args.end(), {"--port", boxes.back()->SlavePath()});
    }
    const auto report = tmp.Path("loads.jsonl");
    args.insert(args.end(), {"--report", report.string()});
    CCliProcess station(args);
    for (const auto& box : boxes) ASSERT_TRUE(box->WaitSwapsDone(kGenerous));
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 0) << result.err;

    uint32_t written = 0;
    for (const auto& box : boxes) {
        SCOPED_TRACE(box->SlavePath());
        const auto insertions = box->Insertions();
        ASSERT_EQ(insertions.size(), size_t{kCartridges});
        for (const sim::Insertion& insertion : insertions) {
            EXPECT_EQ(insertion.erases, 1U);
            EXPECT_EQ(insertion.downloads, 1U);
            written += insertion.downloads;
        }
    }
    const auto lines = ReportLines(report);
    EXPECT_EQ(lines.size(), written);
    const auto entries = ReadReport(report);
    EXPECT_EQ(entries.size(), lines.size());  // every line a whole entry
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const JsonObject& entry) { return Text(entry, "result") == "good"; }),
              static_cast<std::ptrdiff_t>(written));
    // The live lines told each operator what to do.
    const auto events = result.ErrLines();
    for (const auto& box : boxes) {
        EXPECT_GE(CountWith(events, box->SlavePath() + "  put in  "), size_t{kCartridges} - 1);
        EXPECT_GE(CountWith(events, box->SlavePath() + "  take out ✓  "), size_t{kCartridges});
    }
}

// A box whose device goes away in the middle of a question, the erase or the
// data, and comes back: the cut cartridge is reported failed with the phase's
// line and is not written again; the box is opened again by its name and
// writes the next cartridge; the box beside it is not disturbed.
TEST_F(CliTest, StationOpensAnUnpluggedBoxAgainOnceItIsBack) {
    struct Case {
        const char* name;
        sim::Fault fault;
        const char* failure;  // null: no cartridge was cut
    };
    const Case cases[] = {
        {"question", {sim::Stage::IdentifyDownload, sim::FaultKind::Unplug, 0}, nullptr},
        {"erase", {sim::Stage::Erase, sim::FaultKind::Unplug, 0}, text::kEraseError},
        {"data", {sim::Stage::Data, sim::FaultKind::Unplug, 2}, text::kDownloadError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeImage(6 * 512);
        sim::Options pulled = Operator(QuickHands(2, "100ms", "500ms"));
        pulled.pluggable = true;
        pulled.faults.push_back(c.fault);
        auto box = StartBox(pulled);
        auto neighbour = StartBox(Operator(QuickHands(3, "100ms", "500ms")));
        const auto report = tmp.Path(std::string("loads-") + c.name + ".jsonl");
        CCliProcess station({"station", path, "--port", box->SlavePath(), "--port",
                             neighbour->SlavePath(), "--report", report.string()});
        ASSERT_TRUE(box->WaitUnplugged(kGenerous));
        // Put back once the station shows it gone.
        ASSERT_TRUE(station.WaitForErrLine(box->SlavePath() + "  unplugged", kGenerous));
        if (c.failure != nullptr) {
            ASSERT_TRUE(WaitForReport(report, 1));
        }
        ASSERT_TRUE(box->Replug());
        ASSERT_TRUE(box->WaitSwapsDone(kGenerous));
        ASSERT_TRUE(neighbour->WaitSwapsDone(kGenerous));
        station.Signal(SIGINT);
        const CliResult result = station.Wait();
        EXPECT_EQ(result.status, c.failure != nullptr ? 1 : 0) << result.err;

        const auto insertions = box->Insertions();
        ASSERT_EQ(insertions.size(), 2U);
        EXPECT_EQ(insertions[0].erases, 1U);
        EXPECT_EQ(insertions[0].downloads, c.failure != nullptr ? 0U : 1U);
        EXPECT_EQ(insertions[1].erases, 1U);
        EXPECT_EQ(insertions[1].downloads, 1U);
        for (const sim::Insertion& insertion : neighbour->Insertions()) {
            EXPECT_EQ(insertion.erases, 1U);
            EXPECT_EQ(insertion.downloads, 1U);
        }

        const auto entries = ReadReport(report);
        EXPECT_EQ(entries.size(), ReportLines(report).size());
        std::vector<JsonObject> mine;
        size_t others = 0;
        for (const JsonObject& entry : entries) {
            if (Text(entry, "port") == box->SlavePath()) mine.push_back(entry);
            if (Text(entry, "port") == neighbour->SlavePath()) ++others;
        }
        EXPECT_EQ(others, 3U);
        ASSERT_EQ(mine.size(), 2U);
        if (c.failure != nullptr) {
            EXPECT_EQ(Text(mine[0], "result"), "failed");
            EXPECT_EQ(Text(mine[0], "failure"), c.failure);
        } else {
            EXPECT_EQ(Text(mine[0], "result"), "good");
        }
        EXPECT_EQ(Text(mine[1], "result"), "good");
        EXPECT_TRUE(Contains(result.ErrLines(), box->SlavePath() + "  unplugged  " +
                                                    (c.failure != nullptr ? "0 good, 1 failed"
                                                                          : "0 good, 0 failed")))
            << result.err;
    }
}

// A box that is not there when the station starts is waited for, and its
// cartridge written once it is plugged in.
TEST_F(CliTest, StationWaitsForABoxThatIsNotThereYet) {
    const std::string path = MakeImage(1024);
    sim::Options options;
    options.pluggable = true;
    auto box = StartBox(options);
    ASSERT_TRUE(box->Unplug());
    CCliProcess station({"station", path, "--port", box->SlavePath(), "--count", "1"});
    ASSERT_TRUE(station.WaitForErrLine(box->SlavePath() + "  unplugged", kGenerous));
    ASSERT_TRUE(box->Replug());
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Holds(*box));
    EXPECT_TRUE(Contains(result.ErrLines(), box->SlavePath() + "  unplugged  0 good, 0 failed"))
        << result.err;
    // Why, once, however often it was tried.
    EXPECT_EQ(CountWith(result.OutLines(), "cannot open"), 1U) << result.out;
    EXPECT_TRUE(Contains(result.OutLines(), "[" + box->SlavePath() + "] cannot open " +
                                                box->SlavePath() + ": no such device"))
        << result.out;
}

// An image larger than the cartridge: not erased, reported once as failed
// with its own line, and not tried again while the cartridge stays in.
TEST_F(CliTest, StationRefusesAnImageThatDoesNotFit) {
    const std::string path = MakeImage(4 * 1024 * 1024 + 512);
    auto box = StartBox(Operator("seen+1500ms:out"));
    const auto before = box->Cartridge();
    const auto report = tmp.Path("loads.jsonl");
    CCliProcess station({"station", path, "--port", box->SlavePath(), "--report", report.string()});
    ASSERT_TRUE(box->WaitSwapsDone(kGenerous));
    ASSERT_TRUE(WaitForReport(report, 1));
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 1);
    char line[160];
    std::snprintf(line, sizeof line, text::kImageTooLargeForCard, 4ULL * 1024 * 1024);
    ASSERT_EQ(ReportLines(report).size(), 1U);
    const auto entries = ReadReport(report);
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(Text(entries[0], "failure"), line);
    for (const std::string& head : FrameHeads(box->Frames())) {
        EXPECT_TRUE(head == "81 00" || head == "8F 01") << head;
    }
    ASSERT_EQ(box->Insertions().size(), 1U);
    EXPECT_EQ(box->Insertions()[0].erases, 0U);
    EXPECT_TRUE(Contains(result.ErrLines(), box->SlavePath() + "  take out ✗ " +
                                                English(LineKind::ImageTooLargeForCard, 4ULL * 1024 * 1024) +
                                                "  0 good, 1 failed"))
        << result.err;
}

// The image rewritten while the station runs: no cartridge is started, the
// station says why and ends (also while its boxes wait for a cartridge).
TEST_F(CliTest, StationStopsStartingCartridgesOnceTheImageChanged) {
    const std::string path = MakeImage(2048);
    sim::Options options = Operator("seen+1s:in");
    options.card = sim::Card::None;
    auto box = StartBox(options);
    CCliProcess station({"station", path, "--port", box->SlavePath()});
    ASSERT_TRUE(box->WaitForCommand(0x81, kGenerous));  // the image is open by now
    WriteFile(path, Pattern(4096, 5));
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 1);
    for (const std::string& head : FrameHeads(box->Frames())) {
        EXPECT_TRUE(head == "81 00" || head == "8F 01") << head;
    }
    EXPECT_TRUE(Contains(result.ErrLines(), "cartloader-cli: the image " + path +
                                                " has changed since the station started: no new "
                                                "cartridge is started"))
        << result.err;
    EXPECT_TRUE(Contains(result.ErrLines(), box->SlavePath() + "  image changed ✗ " +
                                                English(LineKind::ImageChanged) + "  0 good, 0 failed"))
        << result.err;
}

}  // namespace

}  // namespace cli_station_line_test
