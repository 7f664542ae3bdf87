// "Find boxes" in the station window's controller: the search runs off the
// UI thread, its answers check the ports where boxes answer and say so in
// the notice, and a Start that came meanwhile starts the run on them once
// they are checked. The ports are those of $CARTLOADER_SERIAL_DIR, links to
// simulated boxes on pseudo-terminals.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/UiLoop.h"
#include "sim/CartBox.h"
#include "station/StationWindowController.h"
#include "support/LoaderFixture.h"
#include "support/RecordingWindowView.h"
#include "support/SerialFolder.h"
#include "support/SilentBox.h"
#include "text/Utf8Path.h"
#include "words/WindowTexts.h"

namespace station_window_search_unix_test {

namespace {

using namespace std::chrono_literals;

using StationWindowSearchTest = SerialFolderTest;

TEST_F(StationWindowSearchTest, FoundBoxesAreCheckedAndAStartMeanwhileRunsOnThem) {
    Link(Silent(), "a-silent");
    const std::string box = Link({}, "b-box");
    CRecordingWindowView view(loop);
    view.setup.image = Utf8FromPath(tmp.Path("game.bin"));
    std::ofstream(tmp.Path("game.bin"), std::ios::binary) << std::string(700, 'x');
    view.setup.report = Utf8FromPath(tmp.Path("report.jsonl"));
    view.setup.count = 1;
    CStationWindowController controller(view);

    controller.FindBoxes();
    // Returned at once: searching, nothing found yet, the button waits.
    EXPECT_TRUE(controller.Searching());
    EXPECT_EQ(view.searchings, std::vector<bool>{true});
    EXPECT_EQ(view.notices, std::vector<std::string>{std::string(Say(WindowText::Searching))});
    EXPECT_TRUE(view.checked.empty());
    controller.FindBoxes();  // one search at a time
    EXPECT_EQ(view.searchings, std::vector<bool>{true});
    // Start while it searches: the run waits for the ports it finds.
    EXPECT_FALSE(controller.Start());
    EXPECT_FALSE(controller.Running());
    EXPECT_TRUE(view.problems.empty());

    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Searching(); }, 60s));
    EXPECT_EQ(view.searchings, (std::vector<bool>{true, false}));
    EXPECT_EQ(view.checked, std::vector<std::vector<std::string>>{{box}});
    EXPECT_EQ(view.notices.at(1), "Boxes answer on " + box + ".");
    // The run started on what was found, and ends at its count.
    EXPECT_TRUE(controller.Running());
    EXPECT_EQ(view.tilePorts, std::vector<std::string>{box});
    EXPECT_EQ(view.remembered, std::vector<std::vector<std::string>>{{box}});
    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Running(); }, 120s));
    EXPECT_EQ(controller.LastStatus(), 0);
    EXPECT_TRUE(view.problems.empty());
}

TEST_F(StationWindowSearchTest, NoBoxFoundSaysSo) {
    Link(Silent(), "a-silent");
    CRecordingWindowView view(loop);
    CStationWindowController controller(view);
    controller.FindBoxes();
    ASSERT_TRUE(loop.RunUntil([&] { return !controller.Searching(); }, 60s));
    EXPECT_EQ(view.checked, std::vector<std::vector<std::string>>{{}});
    EXPECT_EQ(view.notices.back(), "No box answered on any port.");
    EXPECT_FALSE(controller.Running());
}

}  // namespace

}  // namespace station_window_search_unix_test
