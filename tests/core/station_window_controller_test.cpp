// The station window's rules, on a recording window with simulated boxes: a
// stop or a close that would cut a cartridge being written asks first, and
// the answer decides; one that would cut nothing asks nothing; the ports
// checked for a run are remembered once it has started, also when simulated
// boxes stand in for them, and the window opens with the given or else the
// remembered ones. Report lines that cannot be written are held, go to
// another file the operator names, or stay with the window after the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandline/SimulatedBoxes.h"
#include "sim/SwapPlan.h"
#include "core/UiLoop.h"
#include "station/StationWindowController.h"
#include "station/WindowPorts.h"
#include "support/LoaderFixture.h"
#include "support/RecordingWindowView.h"
#include "text/Utf8Path.h"
#include "words/WindowTexts.h"

namespace station_window_controller_test {

namespace {

using namespace std::chrono_literals;

constexpr auto kGenerous = 120s;  // the waits end at the event

class StationWindowControllerTest : public ::testing::Test {
protected:
    std::string Image(size_t size) {
        const std::filesystem::path path = tmp.Path("game.bin");
        std::ofstream out(path, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 5 + 3));
        return Utf8FromPath(path);
    }
    std::string Report() const { return Utf8FromPath(tmp.Path("report.jsonl")); }
    std::vector<std::string> ReportLines() const {
        std::vector<std::string> lines;
        std::ifstream in(PathFromUtf8(Report()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // One simulated box: paced, so that a 64 KiB image takes seconds to
    // write; with `cartridge` false its slot stays empty.
    RunSetup OneBox(bool cartridge, bool paced = true) {
        RunSetup setup;
        setup.image = Image(64 * 1024);
        setup.report = Report();
        SimSetup sim;
        sim.enabled = true;
        sim.box = WithTestLink({});
        sim.box.paced = paced;
        if (!cartridge) sim.box.card = sim::Card::None;
        setup.standIns = SimulatedStandIns(sim);
        return setup;
    }

    TempDir tmp;
    CUiLoop loop;
};

// Stop, or the close box, during a run: the question only while a box writes,
// and what Yes and No do.
TEST_F(StationWindowControllerTest, AStopThatWouldCutACartridgeAsksFirst) {
    struct Case {
        const char* name;
        bool close;      // the close box, not Stop
        bool writing;    // a box writes when the operator asks
        bool yes;        // the answer, when asked
        bool stops;      // the boxes stop
    };
    const Case cases[] = {
        {"stop while writing, no", false, true, false, false},
        {"stop while writing, yes", false, true, true, true},
        {"close while writing, no", true, true, false, false},
        {"close while writing, yes", true, true, true, true},
        {"stop with an empty slot", false, false, false, true},
        {"close with an empty slot", true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(PathFromUtf8(Report()));
        CRecordingWindowView view(loop);
        view.setup = OneBox(c.writing);
        CStationWindowController controller(view);
        ASSERT_TRUE(controller.Start());
        ASSERT_TRUE(loop.RunUntil(
            [&] { return c.writing ? controller.Writing() : view.TileShows(0, "put in"); }, kGenerous));
        if (c.writing) view.answers.push_back(c.yes);

        if (c.close) {
            EXPECT_FALSE(controller.RequestClose());  // never at once while a run goes on
        } else {
            controller.RequestStop();
        }
        EXPECT_EQ(view.questions, c.writing ? std::vector<std::string>{std::string(Say(WindowText::CutQuestion))} : std::vector<std::string>{});
        EXPECT_EQ(view.states.back(), c.stops ? RunState::Stopping : RunState::Running);
        if (!c.stops) {
            // No: the box goes on writing, and the window stays.
            EXPECT_TRUE(controller.Running());
            EXPECT_TRUE(controller.Writing());
            controller.Stop();  // the test's end, without a question
            ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));
            EXPECT_EQ(view.closes, 0);
            EXPECT_EQ(view.questions.size(), 1U);
            continue;
        }
        // A second Stop, or a close, while the boxes stop asks nothing more.
        controller.RequestStop();
        EXPECT_EQ(view.questions.size(), c.writing ? 1U : 0U);
        ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));
        EXPECT_EQ(view.states.back(), RunState::Ready);
        EXPECT_EQ(view.closes, c.close ? 1 : 0);
        EXPECT_TRUE(view.TileShows(0, "stopped"));
        // The cut cartridge's report line; none where nothing was written.
        const std::vector<std::string> lines = ReportLines();
        ASSERT_EQ(lines.size(), c.writing ? 1U : 0U);
        if (c.writing) {
            EXPECT_NE(lines[0].find("\"result\":\"interrupted\""), std::string::npos) << lines[0];
            EXPECT_EQ(controller.LastStatus(), 130);
        }
        // Stopped by the operator: no line about how the run ended.
        EXPECT_TRUE(view.notices.empty() || view.notices.back().empty()) << view.notices.back();
    }
}

// No run: the close box closes at once, Stop does nothing; neither asks.
TEST_F(StationWindowControllerTest, WithoutARunNothingIsAsked) {
    CRecordingWindowView view(loop);
    CStationWindowController controller(view);
    controller.RequestStop();
    EXPECT_TRUE(controller.RequestClose());
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(view.states.empty());
}

// The ports checked for a run are remembered once it has started: also when
// simulated boxes stand in for them (never the simulated boxes' own lines),
// and not at all for a run that did not start.
TEST_F(StationWindowControllerTest, TheCheckedPortsAreRememberedOnceARunStarts) {
    struct Case {
        const char* name;
        std::vector<std::string> checked;
        bool simulated;
        bool imageThere;
        std::vector<std::vector<std::string>> remembered;
    };
    const Case cases[] = {
        {"simulated boxes for two ports", {"COM7", "COM8"}, true, true, {{"COM7", "COM8"}}},
        {"simulated boxes, no port checked", {}, true, true, {{}}},
        {"ports without boxes yet", {"COM7"}, false, true, {{"COM7"}}},
        {"a run that did not start", {"COM7", "COM8"}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingWindowView view(loop);
        view.setup = OneBox(false);
        view.setup.ports = c.checked;
        if (!c.simulated) view.setup.standIns = {};
        if (!c.imageThere) view.setup.image += ".gone";
        CStationWindowController controller(view);
        EXPECT_EQ(controller.Start(), c.imageThere);
        EXPECT_EQ(view.remembered, c.remembered);
        if (!c.imageThere) {
            EXPECT_EQ(view.problems.size(), 1U);
            continue;
        }
        // Tiles for the run's ports: simulated lines stand for the checked ports.
        ASSERT_EQ(view.tilePorts.size(), std::max<size_t>(1, c.checked.size()));
        if (c.simulated) {
            for (const std::string& port : view.tilePorts) {
                EXPECT_EQ(std::find(c.checked.begin(), c.checked.end(), port), c.checked.end()) << port;
            }
        } else {
            EXPECT_EQ(view.tilePorts, c.checked);
        }
        controller.Stop();
        ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));
    }
}

TEST(StationWindowPorts, TheWindowOpensWithTheGivenOrElseTheRememberedPorts) {
    const std::vector<std::string> given{"COM3"};
    const std::vector<std::string> remembered{"COM7", "COM8"};
    EXPECT_EQ(PortsCheckedAtOpen(given, false, remembered), given);
    EXPECT_EQ(PortsCheckedAtOpen({}, false, remembered), remembered);
    EXPECT_EQ(PortsCheckedAtOpen({}, false, {}), std::vector<std::string>{});
    // A search is to check the ports where boxes answer: nothing before it.
    EXPECT_EQ(PortsCheckedAtOpen({}, true, remembered), std::vector<std::string>{});
}

// A run that ends on its own (the count reached) says so in the notice.
TEST_F(StationWindowControllerTest, ARunThatReachesItsCountSaysSo) {
    CRecordingWindowView view(loop);
    view.setup = OneBox(true, false);
    view.setup.image = Image(1024);
    view.setup.count = 1;
    CStationWindowController controller(view);
    ASSERT_TRUE(controller.Start());
    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));
    EXPECT_EQ(view.notices.back(), "Count reached: 1 good cartridges. The run has ended.");
    EXPECT_EQ(controller.LastStatus(), 0);
    EXPECT_TRUE(view.totalsLine.find("1 good, 0 failed") != std::string::npos) << view.totalsLine;
    EXPECT_TRUE(view.questions.empty());
}

// A run whose report's folder goes away (a share gone) after the run began.
class HeldReportTest : public StationWindowControllerTest {
protected:
    void SetUp() override {
        std::filesystem::create_directory(share);
        view.setup = OneBox(true);
        view.setup.report = report;
        std::string error;
        ASSERT_TRUE(sim::ParseSwaps("used:out,0s:in,loop", swaps, error)) << error;
        view.setup.standIns = SimulatedStandIns(Simulated());
    }
    SimSetup Simulated() const {
        SimSetup sim;
        sim.enabled = true;
        sim.box = WithTestLink({});
        sim.box.paced = true;
        sim.swaps = {swaps};
        return sim;
    }
    // Starts the run, takes the report's folder away before any line goes
    // in, and waits until the lines are held.
    void StartAndLoseTheShare(CStationWindowController& controller) {
        ASSERT_TRUE(controller.Start());
        std::filesystem::remove_all(share);
        ASSERT_TRUE(loop.RunUntil([&] { return view.reportHeld; }, kGenerous));
        EXPECT_TRUE(view.notices.back().starts_with("cannot write the report " + report + ": ")) << view.notices.back();
        EXPECT_NE(view.totalsLine.find("  report lines kept: "), std::string::npos) << view.totalsLine;
    }
    static std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> lines;
        std::ifstream in(PathFromUtf8(path));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    bool Noticed(const std::string& start) const {
        return std::any_of(view.notices.begin(), view.notices.end(),
                           [&](const std::string& notice) { return notice.starts_with(start); });
    }

    std::filesystem::path share = tmp.Path("share");
    std::string report = Utf8FromPath(share / "report.jsonl");
    sim::Swaps swaps;
    CRecordingWindowView view{loop};
};

// While lines are held no new cartridge starts, and the file the operator
// names gets every line, the kept ones first, in order.
TEST_F(HeldReportTest, HeldLinesGoToTheFileTheOperatorNames) {
    const std::string other = Utf8FromPath(tmp.Path("other.jsonl"));
    CStationWindowController controller(view);
    StartAndLoseTheShare(controller);
    ASSERT_TRUE(loop.RunUntil([&] { return view.TileShows(0, "waiting for the report"); }, kGenerous));
    EXPECT_FALSE(controller.Writing());
    const size_t kept = controller.UnwrittenLines();
    EXPECT_GE(kept, 1U);

    view.chosenReport = other;
    controller.ChooseOtherReport();
    EXPECT_EQ(view.chooserStarts, std::vector<std::string>{report});
    ASSERT_TRUE(loop.RunUntil([&] { return !view.reportHeld && controller.Writing(); }, kGenerous));
    EXPECT_TRUE(Noticed("the report " + other + " is written again")) << view.notices.back();
    EXPECT_EQ(view.totalsLine.find("report lines kept"), std::string::npos) << view.totalsLine;
    EXPECT_NE(view.imageLine.find("report " + other), std::string::npos) << view.imageLine;
    controller.Stop();
    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));

    // Every cartridge's line, in order: the good ones, then the one cut by the stop.
    const std::vector<std::string> lines = Lines(other);
    ASSERT_EQ(lines.size(), kept + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        const char* result = i + 1 < lines.size() ? "\"result\":\"good\"" : "\"result\":\"interrupted\"";
        EXPECT_NE(lines[i].find(result), std::string::npos) << lines[i];
        if (i > 0) {
            EXPECT_LT(lines[i - 1].substr(0, 40), lines[i].substr(0, 40));  // by time
        }
    }
    EXPECT_EQ(controller.LastStatus(), 130);
    EXPECT_EQ(controller.UnwrittenLines(), 0U);
    EXPECT_FALSE(std::filesystem::exists(share));
}

// Lines that no file took when the run ends stay with the window: a new run
// waits, closing asks; once the share is back they are written.
TEST_F(HeldReportTest, LinesNoFileTookStayUntilOneDoes) {
    CStationWindowController controller(view);
    StartAndLoseTheShare(controller);
    controller.Stop();
    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));
    EXPECT_EQ(controller.LastStatus(), kReportUnwritten);
    const size_t kept = controller.UnwrittenLines();
    ASSERT_GE(kept, 1U);
    const std::string keptWords = std::to_string(kept) + " report line(s) of the last run are not written yet (" + report + ": ";
    EXPECT_TRUE(view.notices.back().starts_with(keptWords)) << view.notices.back();
    EXPECT_TRUE(view.reportHeld);

    EXPECT_FALSE(controller.Start());
    ASSERT_EQ(view.problems.size(), 1U);
    EXPECT_TRUE(view.problems[0].starts_with(keptWords)) << view.problems[0];
    view.answers.push_back(false);
    EXPECT_FALSE(controller.RequestClose());
    ASSERT_EQ(view.questions.size(), 1U);
    EXPECT_TRUE(view.questions[0].starts_with(std::to_string(kept) + " report line(s) are not written yet (" + report))
        << view.questions[0];

    std::filesystem::create_directory(share);  // the share is back
    ASSERT_TRUE(loop.RunUntil([&] { return controller.UnwrittenLines() == 0 && !view.reportHeld; }, kGenerous));
    EXPECT_TRUE(Noticed("the report " + report + " is written again")) << view.notices.back();
    EXPECT_EQ(Lines(report).size(), kept);
    // Nothing kept: the window closes without a question, a new run starts.
    EXPECT_TRUE(controller.RequestClose());
    EXPECT_EQ(view.questions.size(), 1U);
    ASSERT_TRUE(controller.Start());
    controller.Stop();
    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, kGenerous));
}

}  // namespace

}  // namespace station_window_controller_test
