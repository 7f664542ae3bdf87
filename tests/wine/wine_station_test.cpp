// cartloader-station.exe under wine on the prefix's display:
// station_win_tests.exe drives it through its window (tests/win/
// station_win_test.cpp), one case at a time; its boxes are simulated inside
// it, on in-process lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoxProcess.h"
#include "WinePrefix.h"

namespace wine_station_test {

namespace {

ChildResult RunStationTests(const std::string& filter, std::vector<std::string> env = {}) {
    env.emplace_back("CARTLOADER_STATION_RUN=1");
    return RunChild(WineProgram(), WineCommand("station_win_tests.exe", {"--gtest_filter=" + filter}), env);
}

// station_win_tests.exe ends with status 0 only when the tests the filter
// selects (at least one) all ran and passed, none skipped.
void ExpectPassed(const ChildResult& result) {
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

TEST(WineStation, ThreeBoxesWriteToTheCountThroughEveryState) {
    ExpectPassed(RunStationTests("StationWin.ThreeBoxesWriteToTheCountThroughEveryState"));
}

TEST(WineStation, StopOrCloseDuringAWriteAsksAndReportsTheCut) {
    ExpectPassed(RunStationTests("StationWinWriting.*"));
}

TEST(WineStation, TheNextStartChecksThePortsOfTheLastRun) {
    ExpectPassed(RunStationTests("StationWin.TheNextStartChecksThePortsOfTheLastRun"));
    // The case forgets them itself; this is for a case that failed half-way.
    RunChild(WineProgram(), {"reg", "delete", "HKCU\\Software\\cartloader", "/v", "station ports", "/f"});
}

TEST(WineStation, FindBoxesChecksThePortWhereABoxAnswers) {
    CWineBoxProcess silent(1, {"--fault", "connect:noreply@all"});
    ASSERT_TRUE(silent.Started());
    CWineBoxProcess box(12, {});
    ASSERT_TRUE(box.Started());
    RegisterComPort(12, true);
    ExpectPassed(RunStationTests("StationWin.FindBoxesChecksThePortWhereABoxAnswers"));
    EXPECT_EQ(box.Frames(), (std::vector<std::string>{"80 00"}));  // asked once, nothing written
    RegisterComPort(12, false);
}

TEST(WineStation, HeldReportLinesGoToTheFileNamedInTheChooser) {
    ExpectPassed(RunStationTests("StationWin.HeldReportLinesGoToTheFileNamedInTheChooser"));
}

TEST(WineStation, APortTypedInIsAddedChecked) {
    ExpectPassed(RunStationTests("StationWin.APortTypedInIsAddedChecked"));
}

TEST(WineStation, EveryTileIsWholeInSightWith4And8And16Boxes) {
    ExpectPassed(RunStationTests("StationWin.EveryTileIsWholeInSight"));
    RunChild(WineProgram(), {"reg", "delete", "HKCU\\Software\\cartloader", "/v", "station place", "/f"});
}

TEST(WineStation, TheWindowsWordsInChineseAndInEnglish) {
    ExpectPassed(RunStationTests("StationWin.TheWindowsWordsInEachLanguage"));
}

// In Chinese, at 100 % and at 150 % (the prefix's LogPixels, which a program reads as
// it starts), saved for people to look at.
TEST(WineStation, TilesAtOneHundredAndOneHundredFiftyPercent) {
    struct Case {
        int dpi;
        const char* screenshot;
    };
    for (const Case c : {Case{96, kStationScreenshot100}, Case{144, kStationScreenshot150}}) {
        SCOPED_TRACE(c.dpi);
        const ChildResult set = RunChild(WineProgram(), {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v",
                                                         "LogPixels", "/t", "REG_DWORD", "/d",
                                                         std::to_string(c.dpi), "/f"});
        ASSERT_EQ(set.status, 0) << set.out << set.err;
        ExpectPassed(RunStationTests("StationWin.TilesInThreeStatesAtTheDisplaysDpi",
                                     {"CARTLOADER_STATION_DPI=" + std::to_string(c.dpi),
                                      "CARTLOADER_SCREENSHOT=" + WindowsPath(c.screenshot)}));
    }
    // 96 is wine's own default: the other cases run as before.
    RunChild(WineProgram(),
             {"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", "96", "/f"});
}

}  // namespace

}  // namespace wine_station_test
