// cartloader-station.exe under wine, driven through its window as an
// operator would, with simulated boxes inside the program: a run to its
// count with the tiles passing through their states, Stop and closing while
// a cartridge is written, the ports remembered from one start to the next,
// a port typed in, and the window at the display's DPI. Run by the wine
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

// The window at the display's DPI ($CARTLOADER_STATION_DPI, 96 or 144):
// its tiles in three states, saved to $CARTLOADER_SCREENSHOT when set.
TEST_F(StationWin, TilesInThreeStatesAtTheDisplaysDpi) {
    const char* dpiText = std::getenv("CARTLOADER_STATION_DPI");
    ASSERT_NE(dpiText, nullptr);
    const int dpi = std::atoi(dpiText);
    // Box 1 keeps its written cartridge, box 2 gets one that is not a
    // sub-card, box 3's is taken out at once.
    CStationDriver app(Image(64 * 1024) + L" --start --sim-boxes 3 --verify --sim-swap 3600s:out" +
                       L" --sim-swap 0ms:out,300ms:in:unsupported --sim-swap 0ms:out" + ReportOption());
    ASSERT_NE(app.Window(), nullptr);
    ASSERT_TRUE(app.WaitFor([&] {
        return app.TileCount() == 3 && app.Tile(0)[1] == "take out ✓" && app.Tile(1)[1].starts_with("take out ✗") &&
               app.Tile(2)[1] == "put in";
    })) << app.Text(ids::kFirstTile) << "\n" << app.Text(ids::kFirstTile + 1) << "\n" << app.Text(ids::kFirstTile + 2);
    // The tiles and the totals line grow with the DPI.
    RECT tile{};
    GetClientRect(app.Control(ids::kFirstTile), &tile);
    EXPECT_EQ(tile.bottom, MulDiv(240, dpi, 96));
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
    if (const wchar_t* path = _wgetenv(L"CARTLOADER_SCREENSHOT")) {
        EXPECT_TRUE(app.SaveScreenshot(path));
    }
}

}  // namespace
