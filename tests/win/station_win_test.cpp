// cartloader-station.exe under wine, driven through its window as an
// operator would, with simulated boxes inside the program: a run to its
// count with the tiles passing through their states, Stop and closing while
// a cartridge is written, the ports remembered from one start to the next,
// a port typed in, report lines held while the report's folder is gone and
// sent to another file through the chooser, and the window at the display's
// DPI; every tile in sight with 4, 8 and 16 boxes at 1280×800 and
// 1920×1080; the window's words in Chinese and in English. Run by the wine
// driver (tests/wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "StationDriver.h"
#include "res/station_ids.h"
#include "station/StationWords.h"
#include "text/WideText.h"
#include "words/WindowTexts.h"

namespace station_win_test {

namespace {

namespace fs = std::filesystem;
namespace ids = station_ids;

class StationWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("CARTLOADER_STATION_RUN") == nullptr) {
            GTEST_SKIP() << "run by wine_tests (tests/wine)";
        }
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder = fs::path(temp) / (L"卡盒 站 " + std::to_wstring(GetCurrentProcessId()));
        fs::create_directories(folder);
        report = folder / L"report.jsonl";
    }
    void TearDown() override {
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    // An image of `size` bytes; its path, quoted for a command line.
    std::wstring Image(size_t size) {
        const fs::path image = folder / L"镜像.bin";
        std::ofstream out(image, std::ios::binary);
        for (size_t i = 0; i < size; ++i) out.put(static_cast<char>(i * 13));
        return L"\"" + image.wstring() + L"\"";
    }
    std::wstring ReportOption() const { return L" --report \"" + report.wstring() + L"\""; }

    // The report's lines, each parsed strictly; a line that is not a JSON
    // object fails the test.
    std::vector<nlohmann::json> ReportLines() const {
        std::vector<nlohmann::json> lines;
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
            EXPECT_TRUE(object.is_object()) << line;
            lines.push_back(std::move(object));
        }
        return lines;
    }
    static size_t Results(const std::vector<nlohmann::json>& lines, const std::string& result) {
        size_t count = 0;
        for (const nlohmann::json& line : lines) {
            if (line.is_object() && line.value("result", "") == result) ++count;
        }
        return count;
    }

    fs::path folder;
    fs::path report;
};

TEST_F(StationWin, ThreeBoxesWriteToTheCountThroughEveryState) {
    // Each box takes its cartridge out 1.5 s after it was written and puts
    // a new one in 1.5 s later; paced boxes take seconds to write 32 KiB:
    // every state stays in sight far longer than the tiles take to show it.
    CStationDriver app(Image(32 * 1024) + L" --start --sim-boxes 3 --sim-paced" +
                       L" --sim-swap used+1500ms:out,1500ms:in,loop --count 6" + ReportOption());
    ASSERT_NE(app.Window(), nullptr);
    ASSERT_TRUE(app.WaitFor([&] { return app.TileCount() == 3; }));
    std::map<size_t, std::set<std::string>> seen;  // tile: the states it showed
    const bool ended = app.WaitFor([&] {
        for (size_t i = 0; i < 3; ++i) {
            const std::vector<std::string> lines = app.Tile(i);
            if (lines.size() == 4) {
                // "writing 37 %" counts as "writing".
                seen[i].insert(lines[1].starts_with("writing ") ? "writing" : lines[1]);
            }
        }
        return app.Text(ids::kTotalsLine).find(" 6 good, 0 failed") != std::string::npos &&
               app.Enabled(ids::kStart);
    });
    ASSERT_TRUE(ended) << app.Text(ids::kTotalsLine);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        for (const char* state : {"put in", "writing", "take out ✓"}) {
            EXPECT_TRUE(seen[i].contains(state)) << state;
        }
        EXPECT_EQ(app.Tile(i)[0], "sim:" + std::to_string(i + 1));
    }
    EXPECT_EQ(app.Text(ids::kNoticeLine), "Count reached: 6 good cartridges. The run has ended.");
    EXPECT_NE(app.Text(ids::kImageLine).find("镜像.bin  0.03 MiB (32768 bytes)  SHA-256 "), std::string::npos)
        << app.Text(ids::kImageLine);
    EXPECT_FALSE(app.Enabled(ids::kStop));

    const std::vector<nlohmann::json> lines = ReportLines();
    EXPECT_GE(lines.size(), 6U);
    EXPECT_EQ(Results(lines, "good"), 6U);
    // Not running: the window closes at once.
    app.Close();
    EXPECT_EQ(app.WaitForExit(), 0);
}

// A box in the middle of writing a 1 MiB image (a minute and a half at the
// pace of the serial line).
class StationWinWriting : public StationWin {
protected:
    void StartWriting(CStationDriver& app) {
        ASSERT_NE(app.Window(), nullptr);
        ASSERT_TRUE(app.WaitFor([&] {
            const std::vector<std::string> tile = app.Tile(0);
            return app.TileCount() == 1 && tile.size() == 4 && tile[1].starts_with("writing ") &&
                   tile[1] != "writing 0 %";
        })) << app.Text(ids::kFirstTile);
    }
    static std::wstring Arguments() { return L" --start --sim-boxes 1 --sim-paced"; }

    // The question has come up; answers it with `button`.
    static void Answer(CStationDriver& app, int button) {
        HWND box = app.WaitForOwnedWindow();
        ASSERT_NE(box, nullptr) << "no question";
        EXPECT_EQ(CStationDriver::WindowText(GetDlgItem(box, 0xFFFF)),
                  "Boxes are writing cartridges. Stop them? Each cartridge under way is cut and reported.");
        CStationDriver::ClickIn(box, button);
        ASSERT_TRUE(app.WaitFor([&] { return !IsWindow(box); }));
    }
};

TEST_F(StationWinWriting, StopAsksAndTheCutCartridgeIsReported) {
    CStationDriver app(Image(1024 * 1024) + Arguments() + ReportOption());
    StartWriting(app);
    app.Click(ids::kStop);
    Answer(app, IDYES);
    ASSERT_TRUE(app.WaitFor([&] { return app.Enabled(ids::kStart); })) << app.Text(ids::kFirstTile);
    EXPECT_EQ(app.Tile(0)[1], "stopped");
    EXPECT_EQ(app.Text(ids::kNoticeLine), "");
    const std::vector<nlohmann::json> lines = ReportLines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(Results(lines, "interrupted"), 1U) << lines[0].dump();
    app.Close();
    EXPECT_EQ(app.WaitForExit(), 0);
}

TEST_F(StationWinWriting, ClosingAsksAndNoKeepsWriting) {
    CStationDriver app(Image(1024 * 1024) + Arguments() + ReportOption());
    StartWriting(app);
    app.Close();
    Answer(app, IDNO);
    const std::string before = app.Tile(0)[1];
    // Still running: the percentage goes on.
    EXPECT_TRUE(app.WaitFor([&] { return app.Tile(0)[1] != before && app.Tile(0)[1].starts_with("writing "); }));
    EXPECT_TRUE(app.Enabled(ids::kStop));
    app.Close();
    Answer(app, IDYES);
    EXPECT_EQ(app.WaitForExit(), 0);
    const std::vector<nlohmann::json> lines = ReportLines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(Results(lines, "interrupted"), 1U) << lines[0].dump();
}

// The value of HKCU\Software\cartloader where the station keeps its ports.
void ForgetStationPorts() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\cartloader", L"station ports");
}

std::vector<std::string> CheckedRows(const CStationDriver& app) {
    std::vector<std::string> checked;
    for (const CStationDriver::PortRow& row : app.PortRows()) {
        if (row.checked) checked.push_back(row.text.substr(0, row.text.find(' ')));
    }
    return checked;
}

TEST_F(StationWin, TheNextStartChecksThePortsOfTheLastRun) {
    ForgetStationPorts();
    const std::wstring image = Image(4096);
    {
        // No cartridge in the simulated boxes: nothing is written.
        CStationDriver app(image + L" --port COM7 --port COM8 --sim --sim-card none" + ReportOption());
        ASSERT_NE(app.Window(), nullptr);
        EXPECT_EQ(CheckedRows(app), (std::vector<std::string>{"COM7", "COM8"}));
        app.Click(ids::kStart);
        ASSERT_TRUE(app.WaitFor([&] { return app.Enabled(ids::kStop); }));
        // Running but writing nothing: the window stops the boxes and closes without asking.
        app.Close();
        EXPECT_EQ(app.WaitForExit(), 0);
    }
    {
        CStationDriver app(image);
        ASSERT_NE(app.Window(), nullptr);
        EXPECT_EQ(CheckedRows(app), (std::vector<std::string>{"COM7", "COM8"}));
        app.Close();
        EXPECT_EQ(app.WaitForExit(), 0);
    }
    ForgetStationPorts();
    CStationDriver app(image);
    ASSERT_NE(app.Window(), nullptr);
    EXPECT_EQ(CheckedRows(app), std::vector<std::string>{});
}

// The lines of the file at `path`, each parsed strictly.
std::vector<nlohmann::json> JsonLines(const fs::path& path) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << line;
        lines.push_back(std::move(object));
    }
    return lines;
}

// The report's folder goes away while the station runs (a share gone): the
// notice says why, the totals line how many lines are kept, and the button
// beside the notice takes another file through the chooser, where the kept
// lines and every later one go, in order.
TEST_F(StationWin, HeldReportLinesGoToTheFileNamedInTheChooser) {
    const fs::path share = folder / L"共享";
    const fs::path away = folder / L"away";
    fs::create_directories(share);
    const fs::path held = share / L"report.jsonl";
    const fs::path other = folder / L"其他.jsonl";
    // Paced boxes take seconds over each 32 KiB cartridge.
    CStationDriver app(Image(32 * 1024) + L" --start --sim-boxes 1 --sim-paced" +
                       L" --sim-swap used+500ms:out,500ms:in,loop --count 3 --report \"" + held.wstring() + L"\"");
    ASSERT_NE(app.Window(), nullptr);
    ASSERT_TRUE(app.WaitFor([&] { return !JsonLines(held).empty(); }));
    ASSERT_TRUE(app.WaitFor([&] {
        std::error_code error;  // not while a line is being written
        fs::rename(share, away, error);
        return !error;
    }));
    HWND button = app.Control(ids::kOtherReport);
    ASSERT_TRUE(app.WaitFor([&] { return IsWindowVisible(button) != FALSE; })) << app.Text(ids::kNoticeLine);
    EXPECT_TRUE(app.Text(ids::kNoticeLine).starts_with("cannot write the report " + Utf8(held.wstring()) + ": "))
        << app.Text(ids::kNoticeLine);
    EXPECT_NE(app.Text(ids::kTotalsLine).find("  report lines kept: "), std::string::npos) << app.Text(ids::kTotalsLine);

    app.Click(ids::kOtherReport);
    HWND chooser = app.WaitForOwnedWindow();
    ASSERT_NE(chooser, nullptr) << "no chooser";
    EXPECT_EQ(CStationDriver::WindowText(chooser), "Where the report goes");
    ASSERT_TRUE(app.AnswerChooser(chooser, other.wstring()));
    ASSERT_TRUE(app.WaitFor([&] { return IsWindowVisible(button) == FALSE; })) << app.Text(ids::kNoticeLine);
    EXPECT_TRUE(app.Text(ids::kNoticeLine).starts_with("the report " + Utf8(other.wstring()) + " is written again"))
        << app.Text(ids::kNoticeLine);
    ASSERT_TRUE(app.WaitFor([&] {
        return app.Text(ids::kTotalsLine).find(" 3 good, 0 failed") != std::string::npos && app.Enabled(ids::kStart);
    })) << app.Text(ids::kTotalsLine);
    EXPECT_EQ(app.Text(ids::kTotalsLine).find("report lines kept"), std::string::npos);

    // Every cartridge's line: those before the share went, then the rest in the other file.
    const std::vector<nlohmann::json> before = JsonLines(away / L"report.jsonl");
    const std::vector<nlohmann::json> after = JsonLines(other);
    EXPECT_GE(before.size(), 1U);
    EXPECT_GE(after.size(), 1U);
    EXPECT_EQ(Results(before, "good") + Results(after, "good"), 3U);
    EXPECT_EQ(before.size() + after.size(), 3U);
    app.Close();
    EXPECT_EQ(app.WaitForExit(), 0);
}

// Run by the wine driver with a silent device on COM1 and a box on COM12.
TEST_F(StationWin, FindBoxesChecksThePortWhereABoxAnswers) {
    ForgetStationPorts();
    CStationDriver app(Image(4096));
    ASSERT_NE(app.Window(), nullptr);
    EXPECT_EQ(CheckedRows(app), std::vector<std::string>{});
    app.Click(ids::kFindBoxes);
    // The answer is in once the button is back and the notice says more than that it asks.
    ASSERT_TRUE(app.WaitFor([&] {
        const std::string notice = app.Text(ids::kNoticeLine);
        return app.Enabled(ids::kFindBoxes) && !notice.empty() && !notice.starts_with("Asking");
    })) << app.Text(ids::kNoticeLine);
    EXPECT_EQ(app.Text(ids::kNoticeLine), "Boxes answer on COM12.");
    EXPECT_EQ(CheckedRows(app), (std::vector<std::string>{"COM12"}));
}

// A port that no search finds, typed in under the list: a box behind a
// serial device server.
TEST_F(StationWin, APortTypedInIsAddedChecked) {
    ForgetStationPorts();
    CStationDriver app(Image(4096));
    ASSERT_NE(app.Window(), nullptr);
    app.SetText(ids::kNewPort, "RFC2217://bench3:4001");
    app.Click(ids::kAddPort);
    ASSERT_TRUE(app.WaitFor([&] { return app.Text(ids::kNewPort).empty(); }));
    EXPECT_EQ(CheckedRows(app), std::vector<std::string>{"rfc2217://bench3:4001"});
    const std::vector<CStationDriver::PortRow> rows = app.PortRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().text, "rfc2217://bench3:4001");

    app.SetText(ids::kNewPort, "rfc2217://bench3");
    app.PressEnterIn(ids::kNewPort);
    HWND box = app.WaitForOwnedWindow();
    ASSERT_NE(box, nullptr) << "no problem shown";
    EXPECT_EQ(CStationDriver::WindowText(GetDlgItem(box, 0xFFFF)), "not a port: rfc2217://bench3");
    CStationDriver::ClickIn(box, IDOK);
    ASSERT_TRUE(app.WaitFor([&] { return !IsWindow(box); }));
    EXPECT_EQ(app.PortRows().size(), rows.size());
    EXPECT_EQ(CheckedRows(app), std::vector<std::string>{"rfc2217://bench3:4001"});
    EXPECT_EQ(app.Text(ids::kNewPort), "rfc2217://bench3");
}

// What a tile says in `phase` (with no reason), in `language`.
std::string StateWords(BoxPhase phase, Language language) {
    SetLanguage(language);
    BoxStatus status;
    status.phase = phase;
    return StatusText(status, true);
}

// The window in Chinese at the display's DPI ($CARTLOADER_STATION_DPI, 96
// or 144): its tiles in three states, saved to $CARTLOADER_SCREENSHOT when set.
TEST_F(StationWin, TilesInThreeStatesAtTheDisplaysDpi) {
    const char* dpiText = std::getenv("CARTLOADER_STATION_DPI");
    ASSERT_NE(dpiText, nullptr);
    const int dpi = std::atoi(dpiText);
    const std::string good = StateWords(BoxPhase::TakeOutGood, Language::Chinese);
    const std::string failed = StateWords(BoxPhase::TakeOutFailed, Language::Chinese);
    const std::string putIn = StateWords(BoxPhase::PutIn, Language::Chinese);
    // Box 1 keeps its written cartridge, box 2 gets one that is not a
    // sub-card, box 3's is taken out at once.
    CStationDriver app(Image(64 * 1024) + L" --start --sim-boxes 3 --verify --sim-swap 3600s:out" +
                       L" --sim-swap 0ms:out,300ms:in:unsupported --sim-swap 0ms:out --language zh" + ReportOption());
    ASSERT_NE(app.Window(), nullptr);
    ASSERT_TRUE(app.WaitFor([&] {
        return app.TileCount() == 3 && app.Tile(0)[1] == good && app.Tile(1)[1].starts_with(failed) &&
               app.Tile(2)[1] == putIn;
    })) << app.Text(ids::kFirstTile) << "\n" << app.Text(ids::kFirstTile + 1) << "\n" << app.Text(ids::kFirstTile + 2);
    // The tiles fill the window under the lines (the last is in the last
    // row); the totals line grows with the DPI.
    RECT client{};
    GetClientRect(app.Window(), &client);
    RECT tile{};
    GetWindowRect(app.Control(ids::kFirstTile + 2), &tile);
    MapWindowPoints(nullptr, app.Window(), reinterpret_cast<POINT*>(&tile), 2);
    EXPECT_LE(client.bottom - tile.bottom, MulDiv(10, dpi, 96) + 2) << tile.bottom << " of " << client.bottom;
    RECT totals{};
    GetClientRect(app.Control(ids::kTotalsLine), &totals);
    EXPECT_GE(totals.bottom, MulDiv(14, dpi, 72));
    // Each tile's colour on the screen (a corner, where no text is), once drawn.
    const auto screenColour = [&](int id) {
        POINT corner{2, 2};
        ClientToScreen(app.Control(id), &corner);
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, corner.x, corner.y);
        ReleaseDC(nullptr, screen);
        return colour;
    };
    const COLORREF expected[] = {RGB(0x2E, 0x7D, 0x32), RGB(0xC6, 0x28, 0x28), RGB(0xD5, 0xDE, 0xEA)};
    EXPECT_TRUE(app.WaitFor([&] {
        for (int i = 0; i < 3; ++i) {
            if (screenColour(ids::kFirstTile + i) != expected[i]) return false;
        }
        return true;
    })) << std::hex << screenColour(ids::kFirstTile) << " " << screenColour(ids::kFirstTile + 1) << " "
        << screenColour(ids::kFirstTile + 2);
    // The check mark is drawn, not a font's glyph: the good tile has its
    // text colour where the mark's strokes run, left of the words.
    EXPECT_TRUE(app.WaitFor([&] {
        RECT area{};
        GetClientRect(app.Control(ids::kFirstTile), &area);
        HDC screen = GetDC(nullptr);
        int white = 0;
        for (int y = area.bottom / 4; y < area.bottom * 3 / 4; y += 2) {
            for (int x = 0; x < area.right / 4; x += 2) {
                POINT at{x, y};
                ClientToScreen(app.Control(ids::kFirstTile), &at);
                if (GetPixel(screen, at.x, at.y) == RGB(0xFF, 0xFF, 0xFF)) ++white;
            }
        }
        ReleaseDC(nullptr, screen);
        return white > 20;
    }));
    if (const wchar_t* path = _wgetenv(L"CARTLOADER_SCREENSHOT")) {
        EXPECT_TRUE(app.SaveScreenshot(path));
    }
}

// With 4, 8 and 16 boxes, in a window of 1280×800 and of 1920×1080: once
// the run goes, every tile whole inside the window, none over another, the
// set-up folded away, no scroll bar.
TEST_F(StationWin, EveryTileIsWholeInSight) {
    const std::wstring image = Image(4096);
    for (const int boxes : {4, 8, 16}) {
        CStationDriver app(image + L" --start --sim-card none --sim-boxes " + std::to_wstring(boxes) + ReportOption());
        ASSERT_NE(app.Window(), nullptr);
        ASSERT_TRUE(app.WaitFor([&] { return app.TileCount() == static_cast<size_t>(boxes); }));
        ASSERT_TRUE(app.WaitFor([&] { return app.Enabled(ids::kStop); }));
        for (const SIZE size : {SIZE{1280, 800}, SIZE{1920, 1080}}) {
            SCOPED_TRACE(std::to_string(boxes) + " boxes at " + std::to_string(size.cx) + "x" + std::to_string(size.cy));
            ASSERT_TRUE(SetWindowPos(app.Window(), nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE));
            RECT outer{};
            GetWindowRect(app.Window(), &outer);
            EXPECT_EQ(outer.right - outer.left, size.cx);
            EXPECT_EQ(outer.bottom - outer.top, size.cy);
            EXPECT_EQ(GetWindowLongPtrW(app.Window(), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL), 0);
            EXPECT_FALSE(IsWindowVisible(app.Control(ids::kImage)));
            EXPECT_FALSE(IsWindowVisible(app.Control(ids::kPorts)));
            EXPECT_TRUE(IsWindowVisible(app.Control(ids::kStop)));
            RECT client{};
            GetClientRect(app.Window(), &client);
            std::vector<RECT> placed;
            for (int i = 0; i < boxes; ++i) {
                HWND tile = app.Control(ids::kFirstTile + i);
                RECT at{};
                GetWindowRect(tile, &at);
                MapWindowPoints(nullptr, app.Window(), reinterpret_cast<POINT*>(&at), 2);
                EXPECT_TRUE(IsWindowVisible(tile)) << i;
                EXPECT_TRUE(at.left >= 0 && at.top >= 0 && at.right <= client.right && at.bottom <= client.bottom)
                    << i << ": " << at.left << "," << at.top << " " << at.right << "," << at.bottom;
                EXPECT_GE(at.right - at.left, 280) << i;
                EXPECT_GE(at.bottom - at.top, 150) << i;
                for (const RECT& other : placed) {
                    RECT both{};
                    EXPECT_FALSE(IntersectRect(&both, &at, &other)) << i;
                }
                placed.push_back(at);
            }
        }
        app.Close();
        EXPECT_EQ(app.WaitForExit(), 0);
    }
}

// The window's words in the language given: its buttons and labels (the
// shared catalogue's), its title, its tiles and its lines.
TEST_F(StationWin, TheWindowsWordsInEachLanguage) {
    struct Case {
        const wchar_t* option;
        Language language;
        const char* title;
        const char* start;
        const char* findBoxes;
    };
    const Case cases[] = {
        {L" --language zh", Language::Chinese, "卡盒烧录站（模拟下载器）", "开始(&S)", "查找下载器(&F)"},
        {L" --language en", Language::English, "Cartridge Station (simulated boxes)", "&Start", "&Find boxes"},
    };
    const std::wstring image = Image(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        CStationDriver app(image + L" --sim-card none --sim-boxes 2" + c.option + ReportOption());
        ASSERT_NE(app.Window(), nullptr);
        EXPECT_EQ(CStationDriver::WindowText(app.Window()), c.title);
        EXPECT_EQ(app.Text(ids::kStart), c.start);
        EXPECT_EQ(app.Text(ids::kFindBoxes), c.findBoxes);
        EXPECT_EQ(app.Text(ids::kStop), Say(WindowText::Stop, c.language));
        app.Click(ids::kStart);
        const std::string putIn = StateWords(BoxPhase::PutIn, c.language);
        ASSERT_TRUE(app.WaitFor([&] {
            return app.TileCount() == 2 && app.Tile(0).size() == 4 && app.Tile(0)[1] == putIn &&
                   app.Tile(1).size() == 4 && app.Tile(1)[1] == putIn;
        })) << app.Text(ids::kFirstTile);
        SetLanguage(c.language);
        BoxCounts none;
        EXPECT_EQ(app.Tile(0)[3], CountsText(none));
        const std::string imageLine = app.Text(ids::kImageLine);
        EXPECT_NE(imageLine.find(Say(WindowText::ImageSize, "0.00", 4096)), std::string::npos) << imageLine;
        EXPECT_NE(imageLine.find(Say(WindowText::NoCount)), std::string::npos) << imageLine;
        EXPECT_NE(app.Text(ids::kTotalsLine).find(CountsText(none)), std::string::npos) << app.Text(ids::kTotalsLine);
        app.Close();
        EXPECT_EQ(app.WaitForExit(), 0);
    }
}

}  // namespace

}  // namespace station_win_test
