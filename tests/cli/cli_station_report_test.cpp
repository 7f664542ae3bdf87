// cartloader-cli station when its report cannot be written for a while: a
// small disk that fills up (the line that went out in part is taken back
// off), the disk turned read-only, the report's folder gone (a share that
// went away) and back or for good, and the report removed between two
// lines; a torn last line that a crash left is cut off before the first
// line. No new cartridge starts while lines are held; each cartridge's line
// is in the report once it can be, in order, and never a torn one; standard
// error says why, and the exit status says what no file took.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "CliFixture.h"
#include "JsonLine.h"
#include "sim/SwapPlan.h"
#include "station/StationReport.h"
#include "support/SmallDisk.h"

namespace cli_station_report_test {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Long enough for anything on a loaded machine; the waits end at the event.
constexpr auto kGenerous = 180s;

// Three cartridges, the second and third put in only when the test says so.
sim::Options ThreeOnCue() {
    sim::Options options;
    std::string error;
    EXPECT_TRUE(sim::ParseSwaps("used:out,3600s:in,used:out,3600s:in,used:out", options.swaps, error)) << error;
    return options;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerous;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Every line of the file is whole JSON (a test failure shows each one that is not).
void ExpectWholeLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "a torn last line: " << text.substr(text.rfind('\n') + 1);
    for (const std::string& line : Lines(path)) ParseJsonLine(line);
}

// The next cartridge goes in once the last one is out.
void NextCartridge(sim::CCartBox& box) {
    ASSERT_TRUE(WaitFor([&box] {
        const auto insertions = box.Insertions();
        return !insertions.empty() && insertions.back().removed;
    }));
    ASSERT_TRUE(box.RunNextSwap());
}

// Another program's whole line at the end of the report, so long that the
// file then ends `room` bytes before the end of a block of the disk: the
// station's next line goes out in part and finds the disk full.
void PadToNearTheBlockEnd(const fs::path& report, size_t room) {
    const size_t block = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = static_cast<size_t>(fs::file_size(report));
    ReportEntry entry{"2026-12-17T04:27:48.467Z", "padding", "", std::string(64, '0'), "", "good", "", {}, {}, ""};
    const size_t bare = ReportLine(entry).size() + 1;
    size_t gap = (block - (size + room) % block) % block;
    while (gap < bare) gap += block;
    entry.image.assign(gap - bare, 'x');
    std::ofstream(report, std::ios::binary | std::ios::app) << ReportLine(entry) << "\n";
    ASSERT_EQ((fs::file_size(report) + room) % block, 0U);
}

TEST_F(CliTest, StationKeepsTheLinesWhileTheReportCannotBeWritten) {
    enum class Fault { DiskFull, ReadOnly, FolderGone };
    struct Case {
        const char* name;
        Fault fault;
        const char* reason;  // the system's words
    };
    const Case cases[] = {
        {"the share goes away", Fault::FolderGone, "No such file or directory"},
        {"the disk fills up", Fault::DiskFull, "No space left on device"},
        {"the disk turns read-only", Fault::ReadOnly, "Read-only file system"},
    };
    const std::string image = MakeImage(3 * 512);
    std::string noDisk;  // why the cases on a small disk could not run here
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path mount = tmp.Path(std::string("disk-") + std::to_string(static_cast<int>(c.fault)));
        fs::create_directory(mount);
        std::optional<CSmallDisk> disk;
        if (c.fault != Fault::FolderGone) {
            disk.emplace(mount.string(), 256 * 1024);
            if (!disk->Ready()) {
                noDisk = disk->Error();
                continue;
            }
        }
        const fs::path base = disk ? fs::path(disk->Path()) : mount;
        const fs::path folder = base / "shift";
        const fs::path away = base / "away";
        fs::create_directory(folder);
        const fs::path report = folder / "report.jsonl";
        auto box = StartBox(ThreeOnCue());
        const std::string port = box->SlavePath();
        CCliProcess station({"station", image, "--port", port, "--report", report.string()});
        ASSERT_TRUE(WaitFor([&] { return Lines(report).size() == 1; }));

        size_t before = 1;  // the lines in the report when the fault strikes
        switch (c.fault) {
            case Fault::DiskFull:
                PadToNearTheBlockEnd(report, 64);
                before = 2;
                ASSERT_TRUE(disk->Fill());
                break;
            case Fault::ReadOnly:
                ASSERT_TRUE(disk->SetReadOnly(true));
                break;
            case Fault::FolderGone:
                fs::rename(folder, away);
                break;
        }
        const fs::path now = c.fault == Fault::FolderGone ? away / "report.jsonl" : report;
        const auto size = fs::file_size(now);
        // The second cartridge is written; its line is held.
        NextCartridge(*box);
        ASSERT_TRUE(station.WaitForErrLine("cannot write the report " + report.string() + ": " + c.reason, kGenerous));
        // The third waits, and is not written.
        NextCartridge(*box);
        ASSERT_TRUE(station.WaitForErrLine(port + "  waiting for the report, not written yet", kGenerous));
        EXPECT_EQ(box->Insertions().at(2).erases, 0U);
        // Nothing of the held line in the file, not even a part.
        EXPECT_EQ(fs::file_size(now), size);
        ExpectWholeLines(now);

        switch (c.fault) {
            case Fault::DiskFull:
                ASSERT_TRUE(disk->Free());
                break;
            case Fault::ReadOnly:
                ASSERT_TRUE(disk->SetReadOnly(false));
                break;
            case Fault::FolderGone:
                fs::rename(away, folder);
                break;
        }
        ASSERT_TRUE(station.WaitForErrLine(
            "the report " + report.string() + " is written again: 1 kept line(s) went in, in order", kGenerous));
        ASSERT_TRUE(box->WaitSwapsDone(kGenerous));
        ASSERT_TRUE(WaitFor([&] { return Lines(report).size() == before + 2; }));
        station.Signal(SIGINT);
        const CliResult result = station.Wait();
        EXPECT_EQ(result.status, 0) << result.err;

        // Every cartridge's line, whole, in the order written.
        ExpectWholeLines(report);
        const std::vector<JsonObject> entries = ReadReport(report);
        ASSERT_EQ(entries.size(), before + 2);
        std::vector<JsonObject> station3;
        for (const JsonObject& entry : entries) {
            if (Text(entry, "port") == port) station3.push_back(entry);
        }
        ASSERT_EQ(station3.size(), 3U);
        for (size_t i = 0; i < station3.size(); ++i) {
            EXPECT_EQ(Text(station3[i], "result"), "good");
            if (i > 0) {
                EXPECT_LT(Text(station3[i - 1], "time"), Text(station3[i], "time"));
            }
        }
        for (const sim::Insertion& insertion : box->Insertions()) EXPECT_EQ(insertion.erases, 1U);
    }
    if (!noDisk.empty()) GTEST_SKIP() << "no small disk here for a full or read-only one: " << noDisk;
}

// The report's folder goes away for good: the lines that no file took
// follow the summary on standard output, in order, and the exit status says
// that the report lacks them.
TEST_F(CliTest, StationPrintsTheLinesNoFileTookAtTheEnd) {
    const std::string image = MakeImage(3 * 512);
    const fs::path folder = tmp.Path("share");
    fs::create_directory(folder);
    const fs::path report = folder / "report.jsonl";
    auto box = StartBox(ThreeOnCue());
    const std::string port = box->SlavePath();
    CCliProcess station({"station", image, "--port", port, "--report", report.string()});
    ASSERT_TRUE(WaitFor([&] { return Lines(report).size() == 1; }));
    fs::remove_all(folder);
    NextCartridge(*box);
    ASSERT_TRUE(station.WaitForErrLine("cannot write the report " + report.string() + ": No such file or directory",
                                       kGenerous));
    NextCartridge(*box);
    ASSERT_TRUE(station.WaitForErrLine(port + "  waiting for the report, not written yet", kGenerous));
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 3);
    EXPECT_TRUE(Contains(result.ErrLines(), "cartloader-cli: 1 report line(s) could not be written to " +
                                                report.string() +
                                                " (No such file or directory); they follow on standard output, in order"))
        << result.err;
    const auto lines = result.OutLines();
    ASSERT_GE(lines.size(), 4U);
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("  2 good, 0 failed")) << lines[lines.size() - 2];
    const auto entry = ParseJsonLine(lines.back());
    ASSERT_TRUE(entry.has_value());
    ASSERT_TRUE(IsReportEntry(*entry, lines.back()));
    EXPECT_EQ(Text(*entry, "port"), port);
    EXPECT_EQ(Text(*entry, "result"), "good");
    EXPECT_EQ(box->Insertions().at(2).erases, 0U);
}

// The report removed between two lines: the next line makes it again, and
// standard error says that the lines before are not in it any more.
TEST_F(CliTest, StationMakesAReportRemovedMidRunAgain) {
    const std::string image = MakeImage(3 * 512);
    const fs::path report = tmp.Path("report.jsonl");
    auto box = StartBox(ThreeOnCue());
    const std::string port = box->SlavePath();
    CCliProcess station({"station", image, "--port", port, "--report", report.string()});
    ASSERT_TRUE(WaitFor([&] { return Lines(report).size() == 1; }));
    const std::string first = Lines(report)[0];
    fs::remove(report);
    NextCartridge(*box);
    ASSERT_TRUE(station.WaitForErrLine("the report " + report.string() +
                                           " was removed or cut while the station ran: the lines before are not in "
                                           "it, the lines from now on are",
                                       kGenerous));
    NextCartridge(*box);
    ASSERT_TRUE(box->WaitSwapsDone(kGenerous));
    ASSERT_TRUE(WaitFor([&] { return Lines(report).size() == 2; }));
    station.Signal(SIGINT);
    const CliResult result = station.Wait();
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<JsonObject> entries = ReadReport(report);
    ASSERT_EQ(entries.size(), 2U);
    for (const JsonObject& entry : entries) EXPECT_EQ(Text(entry, "result"), "good");
    EXPECT_LT(Text(*ParseJsonLine(first), "time"), Text(entries[0], "time"));
    for (const sim::Insertion& insertion : box->Insertions()) EXPECT_EQ(insertion.erases, 1U);
}

// A report that a crash left with a torn last line: the station cuts it off
// before its first line, says so, and its lines follow the whole ones.
TEST_F(CliTest, StationCutsOffATornLastLineBeforeItsFirst) {
    const std::string image = MakeImage(1024);
    const fs::path report = tmp.Path("report.jsonl");
    ReportEntry earlier{"2026-12-17T04:27:48.467Z", "/dev/ttyUSB0", image, std::string(64, '0'), "32Mb子卡", "good",
                        "", 1.5, {}, ""};
    const std::string torn = R"({"time":"2026-12)";
    std::ofstream(report, std::ios::binary) << ReportLine(earlier) << "\n" << ReportLine(earlier) << "\n" << torn;
    const CliResult result = RunCli({"station", image, "--sim-boxes", "1", "--count", "1", "--report", report.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(Contains(result.ErrLines(), "cartloader-cli: the report " + report.string() +
                                                " ended in a torn line of 16 bytes (left by a crash or another "
                                                "program): it is cut back to its last whole line"))
        << result.err;
    ExpectWholeLines(report);
    const std::vector<JsonObject> entries = ReadReport(report);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(Text(entries[1], "port"), "/dev/ttyUSB0");
    EXPECT_NE(Text(entries[2], "port"), "/dev/ttyUSB0");  // the simulated box's
    EXPECT_EQ(Text(entries[2], "result"), "good");
}

}  // namespace

}  // namespace cli_station_report_test
