// The start of a station run, the one the command line and the windows
// share: what stops a set-up from starting (in the order image, ports,
// report, simulated boxes, and before anything of a later step is done), the
// report by default beside the image or none, the simulated boxes standing
// in for the ports, and a station made on the run's ports that writes its
// report lines with the image's absolute path and digest.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commandline/SimulatedBoxes.h"
#include "core/LogTime.h"
#include "core/UiLoop.h"
#include "files/Sha256.h"
#include "text/Utf8Path.h"
#include "station/StationRun.h"
#include "support/LoaderFixture.h"

namespace station_run_test {

namespace {

using Cause = RunStartProblem::Cause;

// Tells nothing but the report's news; the tests look at the station and the report.
class QuietEvents : public IStationEvents {
public:
    void BoxChanged(size_t, const BoxState&, bool) override {}
    void BoxLine(size_t, const std::string&) override {}
    void BoxCartridge(size_t, const CartridgeRecord&) override {}
    void StationProblem(const std::string&) override {}
    void ReportChanged(const ReportNews& one) override { news.push_back(one); }
    void StationEnded() override {}
    std::vector<ReportNews> news;
};

class StationRunTest : public ::testing::Test {
protected:
    std::string Image(size_t size) {
        const std::filesystem::path path = tmp.Path("") / PathFromUtf8("镜像.bin");
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 7 + 1));
        return Utf8FromPath(path);
    }
    static RunSetup Setup(std::string image, std::vector<std::string> ports) {
        RunSetup setup;
        setup.image = std::move(image);
        setup.ports = std::move(ports);
        return setup;
    }
    static SimSetup Simulated(size_t boxes) {
        SimSetup sim;
        sim.enabled = true;
        sim.boxes = boxes;
        sim.box = WithTestLink({});
        return sim;
    }

    TempDir tmp;
};

TEST_F(StationRunTest, ASetUpThatCannotStartSaysWhyInOrder) {
    const std::string image = Image(512);
    const std::string folder = Utf8FromPath(tmp.Path(""));
    const std::string missing = Utf8FromPath(tmp.Path("missing.bin"));
    SimSetup unstartable = Simulated(1);
    unstartable.box.link = sim::Link::PseudoTerminal;
    unstartable.box.stoppedClock = true;  // only on the in-process line: the box does not start
    struct Case {
        const char* name;
        RunSetup setup;
        Cause cause;
        std::string text;  // what the problem's line starts with
    };
    const auto with = [](RunSetup setup, const std::function<void(RunSetup&)>& change) {
        change(setup);
        return setup;
    };
    const Case cases[] = {
        {"no image", Setup("", {"COM1"}), Cause::Image, "cannot read image "},
        {"missing image", Setup(missing, {"COM1"}), Cause::Image, "cannot read image " + missing},
        {"image is a folder", Setup(folder, {"COM1"}), Cause::Image, "cannot read image " + folder},
        // The image first: nothing else is looked at.
        {"missing image, no port, bad report", with(Setup(missing, {}), [&](RunSetup& s) { s.report = folder; }),
         Cause::Image, "cannot read image " + missing},
        {"no port", Setup(image, {}), Cause::NoPort, "no port is checked"},
        {"no port, bad report", with(Setup(image, {}), [&](RunSetup& s) { s.report = folder; }), Cause::NoPort,
         "no port is checked"},
        {"report is a folder", with(Setup(image, {"COM1"}), [&](RunSetup& s) { s.report = folder; }), Cause::Report,
         "cannot write the report " + folder + ": "},
        // The report before the boxes: none is started for a run that cannot report.
        {"report is a folder, boxes simulated", with(Setup(image, {}), [&](RunSetup& s) {
             s.report = folder;
             s.standIns = SimulatedStandIns(unstartable);
         }),
         Cause::Report, "cannot write the report " + folder + ": "},
        {"simulated box that cannot start", with(Setup(image, {}), [&](RunSetup& s) { s.standIns = SimulatedStandIns(unstartable); }),
         Cause::SimulatedBoxes, "cannot start the simulated box: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunStartProblem problem;
        EXPECT_EQ(CStationRun::Prepare(c.setup, problem), nullptr);
        EXPECT_EQ(problem.cause, c.cause);
        EXPECT_TRUE(problem.text.starts_with(c.text)) << problem.text;
    }
}

TEST_F(StationRunTest, TheReportIsNamedOrBesideTheImageOrNone) {
    const std::string image = Image(1000);
    const std::string named = Utf8FromPath(tmp.Path("named.jsonl"));
    std::tm today{};
    ToLocalTime(std::time(nullptr), &today);
    struct Case {
        const char* name;
        std::string report;
        DefaultReport byDefault;
        std::string expected;
    };
    const Case cases[] = {
        {"named, for the command line", named, DefaultReport::None, named},
        {"named, for the window", named, DefaultReport::BesideImage, named},
        {"none, for the command line", "", DefaultReport::None, ""},
        {"beside the image, for the window", "", DefaultReport::BesideImage, DefaultReportPath(image, today)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunSetup setup = Setup(image, {"COM1"});
        setup.report = c.report;
        setup.defaultReport = c.byDefault;
        RunStartProblem problem;
        const auto run = CStationRun::Prepare(setup, problem);
        ASSERT_NE(run, nullptr) << problem.text;
        EXPECT_EQ(run->Report(), c.expected);
        // Tried before the run: the file is there, still empty.
        if (!c.expected.empty()) {
            EXPECT_TRUE(std::filesystem::exists(PathFromUtf8(c.expected)));
            EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(c.expected)), 0U);
        }
        EXPECT_EQ(run->Ports(), std::vector<std::string>{"COM1"});
        std::string sha256;
        ASSERT_TRUE(CSha256::OfFile(image, sha256));
        EXPECT_EQ(run->Sha256(), sha256);
        EXPECT_EQ(run->ImageSize(), 1000U);
        EXPECT_EQ(run->ImageName(), "镜像.bin");
        EXPECT_EQ(run->ImagePath(), image);
    }
}

// A report that a crash left with a torn last line is cut back to its last
// whole line before the run, and the station says so as it starts; its
// first line then is a line of its own.
TEST_F(StationRunTest, ATornLastLineIsCutOffBeforeTheRun) {
    const std::string image = Image(512);
    const std::string report = Utf8FromPath(tmp.Path("report.jsonl"));
    const std::string whole = R"({"time":"2026-12-17T04:27:48.467Z","result":"good"})";
    std::ofstream(PathFromUtf8(report), std::ios::binary) << whole << "\n" << R"({"time":"2026-12)";
    RunSetup setup = Setup(image, {});
    setup.report = report;
    setup.count = 1;
    setup.standIns = SimulatedStandIns(Simulated(1));
    RunStartProblem problem;
    const auto run = CStationRun::Prepare(setup, problem);
    ASSERT_NE(run, nullptr) << problem.text;
    ASSERT_TRUE(run->ReportMended().has_value());
    EXPECT_EQ(run->ReportMended()->bytes, 16U);
    EXPECT_EQ(std::filesystem::file_size(PathFromUtf8(report)), whole.size() + 1);

    CUiLoop loop;
    QuietEvents events;
    CStation& station = run->MakeStation(events, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); });
    station.Start();
    ASSERT_TRUE(loop.RunUntil([&station] { return station.Ended(); }, std::chrono::minutes(2)));
    EXPECT_EQ(station.ExitStatus(), 0);
    ASSERT_EQ(events.news.size(), 1U);
    EXPECT_EQ(events.news[0].kind, ReportNews::Kind::Mended);
    EXPECT_EQ(events.news[0].path, report);
    std::ifstream in(PathFromUtf8(report));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0], whole);
    EXPECT_TRUE(lines[1].starts_with("{\"time\":\"")) << lines[1];
    EXPECT_NE(lines[1].find("\"result\":\"good\""), std::string::npos) << lines[1];
}

TEST(StationRunReport, DefaultReportIsDatedBesideTheImage) {
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 7;
    const std::filesystem::path folder = std::filesystem::path("images") / "卡盒";
    for (const auto& [image, report] : {std::pair{"game.bin", "game-station-2026-12-07.jsonl"},
                                       std::pair{"rom", "rom-station-2026-12-07.jsonl"}}) {
        SCOPED_TRACE(image);
        EXPECT_EQ(DefaultReportPath(Utf8FromPath(folder / PathFromUtf8(image)), day),
                  Utf8FromPath(folder / PathFromUtf8(report)));
    }
}

// Simulated boxes stand in for the ports: one each, at least as many as
// asked for, and at least one.
TEST_F(StationRunTest, SimulatedBoxesStandInForThePorts) {
    const std::string image = Image(512);
    struct Case {
        std::vector<std::string> ports;
        size_t boxes;
        size_t expected;
    };
    const Case cases[] = {{{}, 0, 1}, {{"COM7", "COM8"}, 0, 2}, {{"COM7"}, 3, 3}, {{"COM7", "COM8", "COM9"}, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        RunSetup setup = Setup(image, c.ports);
        setup.standIns = SimulatedStandIns(Simulated(c.boxes));
        RunStartProblem problem;
        const auto run = CStationRun::Prepare(setup, problem);
        ASSERT_NE(run, nullptr) << problem.text;
        ASSERT_EQ(run->Ports().size(), c.expected);
        for (const std::string& port : run->Ports()) {
            EXPECT_EQ(std::find(c.ports.begin(), c.ports.end(), port), c.ports.end()) << port;
        }
        EXPECT_EQ(run->Setup().ports, c.ports);
    }
}

// The station made on a run writes the cartridge into the simulated box and
// reports it with the image's absolute path and digest, and ends at its count.
TEST_F(StationRunTest, TheStationOfARunWritesAndReportsToItsCount) {
    const std::string image = Image(3 * 512 + 7);
    RunSetup setup = Setup(image, {});
    setup.count = 1;
    setup.verify = true;
    setup.defaultReport = DefaultReport::BesideImage;
    setup.standIns = SimulatedStandIns(Simulated(1));
    RunStartProblem problem;
    const auto run = CStationRun::Prepare(setup, problem);
    ASSERT_NE(run, nullptr) << problem.text;
    CUiLoop loop;
    QuietEvents events;
    CStation& station = run->MakeStation(events, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); });
    station.Start();
    ASSERT_TRUE(loop.RunUntil([&station] { return station.Ended(); }, std::chrono::minutes(2)));
    EXPECT_EQ(station.ExitStatus(), 0);
    EXPECT_EQ(station.Totals().good, 1U);
    std::ifstream report(PathFromUtf8(run->Report()));
    std::string line;
    ASSERT_TRUE(std::getline(report, line));
    EXPECT_NE(line.find("\"result\":\"good\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"sha256\":\"" + run->Sha256() + "\""), std::string::npos) << line;
    EXPECT_EQ(line.find("\"verify_s\":null"), std::string::npos) << line;  // read back
    EXPECT_NE(line.find("镜像.bin"), std::string::npos) << line;
    EXPECT_FALSE(std::getline(report, line));
}

}  // namespace

}  // namespace station_run_test
