// What the station window shows: a tile's colours for each phase, the image
// line, the totals with the rate, and what a search for boxes found.
#include <gtest/gtest.h>

#include <string>

#include "station/WindowContent.h"
#include "support/ScopedLanguage.h"

namespace window_content_test {

namespace {

// Hand-made box states, totals, image facts and port answers go into the functions that compose
// the station window, and the colours, marks and lines they return are compared; no window is
// opened. TileContentOf is the hub: the tests check that its colours and mark agree with ColoursOf
// and MarkOf for the same phase. Two tables list the same twelve phases, so a new phase needs a
// row in both. Where a test holds a CScopedLanguage, it lives until the end of the body, so the
// English lines are composed while it is in force.
TEST(WindowContent, EachPhaseHasTheColoursOfWhatTheOperatorDoes) {
    const CScopedLanguage english(Language::English);
    struct Case {
        BoxPhase phase;
        TileColours colours;
    };
    namespace c = tile_colours;
    // Phases that ask the same of the operator share a set: TakeOutFailed, ImageChanged and Failed
    // are all kBad. The list is kept by hand, so a phase without a row goes unchecked.
    const Case cases[] = {
        {BoxPhase::Starting, c::kWaiting},    {BoxPhase::PutIn, c::kWaiting},
        {BoxPhase::Writing, c::kBusy},        {BoxPhase::Verifying, c::kBusy},
        {BoxPhase::TakeOutGood, c::kGood},    {BoxPhase::TakeOutFailed, c::kBad},
        {BoxPhase::ImageChanged, c::kBad},    {BoxPhase::Failed, c::kBad},
        {BoxPhase::NoAnswer, c::kAway},       {BoxPhase::Unplugged, c::kAway},
        {BoxPhase::CountReached, c::kEnded},  {BoxPhase::Stopped, c::kEnded},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(static_cast<int>(each.phase));
        // Checked here directly and below through the tile, so that the two cannot drift apart.
        EXPECT_EQ(ColoursOf(each.phase), each.colours);
        BoxState state{"COM5", {each.phase, 40, Failure::Of(LineOf(LineKind::NotSubCard)), "32Mb子卡"}, {3, 1, 0, 0}, "32Mb子卡", false};
        const TileContent content = TileContentOf(state);
        EXPECT_EQ(content.colours, each.colours);
        EXPECT_EQ(content.port, "COM5");
        // The name stays Chinese although English is in force: it is data from the state, not a
        // phrase to translate.
        EXPECT_EQ(content.cartridge, "32Mb子卡");
        // The two zero counts at the end of {3, 1, 0, 0} leave no words behind.
        EXPECT_EQ(content.counts, "3 good, 1 failed");
    }
    // Every colour stands for one thing to do: no two alike.
    const TileColours all[] = {c::kWaiting, c::kBusy, c::kGood, c::kBad, c::kAway, c::kEnded};
    // Starting j at i + 1 compares each pair once, 15 pairs for the six sets. Only the background
    // counts: two sets that differ elsewhere but share it fail.
    for (size_t i = 0; i < std::size(all); ++i) {
        for (size_t j = i + 1; j < std::size(all); ++j) EXPECT_NE(all[i].background, all[j].background);
    }
}

// The state reads from a shape as well as from the colour: a check for a
// good cartridge, a cross for one to put aside or a box to look at, a bar
// while a box writes; the ✓ and ✗ of the words give way to the shape.
TEST(WindowContent, EachPhaseHasItsMarkAndTheWordsGiveTheGlyphsUp) {
    struct Case {
        BoxPhase phase;
        TileMark mark;
    };
    // Marks do not follow the colours one to one: NoAnswer and Unplugged share kAway, yet only
    // NoAnswer gets the cross.
    const Case cases[] = {
        {BoxPhase::Starting, TileMark::None},      {BoxPhase::PutIn, TileMark::None},
        {BoxPhase::Writing, TileMark::Progress},   {BoxPhase::Verifying, TileMark::Progress},
        {BoxPhase::TakeOutGood, TileMark::Good},   {BoxPhase::TakeOutFailed, TileMark::Bad},
        {BoxPhase::NoAnswer, TileMark::Bad},       {BoxPhase::ImageChanged, TileMark::Bad},
        {BoxPhase::Failed, TileMark::Bad},         {BoxPhase::Unplugged, TileMark::None},
        {BoxPhase::CountReached, TileMark::None},  {BoxPhase::Stopped, TileMark::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.phase));
        EXPECT_EQ(MarkOf(c.phase), c.mark);
        // 140 is out of range on purpose. The tile must cut it to 100 in every phase, also in
        // those that show no bar.
        BoxState state{"COM5", {c.phase, 140, Failure::NoAnswer(), ""}, {}, "", false};
        EXPECT_EQ(TileContentOf(state).mark, c.mark);
        EXPECT_EQ(TileContentOf(state).percent, 100);  // never past the bar's end
    }
    struct Words {
        const char* given;
        const char* shown;
    };
    // A glyph at either end goes together with its space, and one between two texts becomes a line
    // break. Text without a glyph, even with a percent sign, comes back unchanged.
    const Words words[] = {
        {"take out ✓", "take out"},
        {"take out ✗ 此卡盒不是子卡,不支持下载功能！", "take out\n此卡盒不是子卡,不支持下载功能！"},
        {"✗ no answer", "no answer"},
        {"请取卡，合格 ✓", "请取卡，合格"},
        {"writing 37 %", "writing 37 %"},
        {"", ""},
    };
    for (const Words& w : words) EXPECT_EQ(WordsBesideMark(w.given), w.shown) << w.given;
    // The empty fourth field adds no separator: the spoken text goes from "put in" straight to the
    // counts.
    EXPECT_EQ(TileSpoken({"COM5", "put in", {}, "", "0 good, 0 failed"}), "COM5, put in, 0 good, 0 failed");
}

TEST(WindowContent, TheSetUpInOneLine) {
    // Parts are joined by two spaces. A missing part is named, not dropped: count 0 reads "no
    // count" and an empty path "no report".
    EXPECT_EQ(SetupLine("game.bin", true, 6, "/tmp/r.jsonl"), "game.bin  verify  count 6  report /tmp/r.jsonl");
    EXPECT_EQ(SetupLine("game.bin", false, 0, ""), "game.bin  no verify  no count  no report");
}

TEST(WindowContent, TotalsWithTheRateOnceAMinuteHasPassed) {
    const CScopedLanguage english(Language::English);
    struct Case {
        BoxCounts totals;
        int64_t seconds;
        const char* line;
    };
    // The rows at 59 and 60 seconds sit on either side of the limit for the rate: 30 * 3600 / 60 =
    // 1800. The rate is cut, not rounded, and the interrupted cartridge stays out: with it, 14 *
    // 3600 / 3725 would show 13 instead of 12. After the first minute a rate of 0 is shown too.
    const Case cases[] = {
        {{}, 0, "0:00:00  0 good, 0 failed"},
        {{5, 0, 0, 2}, 59, "0:00:59  5 good, 0 failed, 2 not written"},
        {{30, 0, 0, 0}, 60, "0:01:00  30 good, 0 failed  1800 per hour"},
        // Finished cartridges, good or failed, count; 13 in 3725 s is 12.56 an hour.
        {{12, 1, 1, 0}, 3725, "1:02:05  12 good, 1 failed, 1 interrupted  12 per hour"},
        {{0, 0, 0, 0}, 36000 + 59, "10:00:59  0 good, 0 failed  0 per hour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TotalsLine(c.totals, c.seconds), c.line);
    }
}

TEST(WindowContent, ImageLineGivesSizeAndTheStartOfTheDigest) {
    const CScopedLanguage english(Language::English);
    // 1048576 / 1024 / 1024 gives 1.00 MiB. Of the digest's 64 characters the first 12 stay,
    // followed by an ellipsis.
    EXPECT_EQ(ImageLine("game.bin", 1048576, "3a7bd3e2360a3d29eea436fcfb7e44c735d117c42d1c1835420b6b9942dd4f1b"),
              "game.bin  1.00 MiB (1048576 bytes)  SHA-256 3a7bd3e2360a…");
}

TEST(WindowContent, SearchNoticeNamesThePortsWhereBoxesAnswer) {
    const CScopedLanguage english(Language::English);
    // Sets only the port and whether it answered; the other fields keep their defaults.
    const auto answer = [](const char* port, bool answered) {
        PortAnswer a;
        a.port = port;
        a.answered = answered;
        return a;
    };
    const PortAnswer silent = answer("COM1", false);
    const PortAnswer box5 = answer("COM5", true);
    const PortAnswer box7 = answer("COM7", true);
    EXPECT_EQ(SearchNotice({}), "No box answered on any port.");
    EXPECT_EQ(SearchNotice({silent}), "No box answered on any port.");
    EXPECT_EQ(SearchNotice({silent, box5}), "Boxes answer on COM5.");
    // The silent port between the two leaves no gap, and the ports keep the order of the search.
    EXPECT_EQ(SearchNotice({box5, silent, box7}), "Boxes answer on COM5, COM7.");
}

}  // namespace

}  // namespace window_content_test
