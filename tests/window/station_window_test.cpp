// The station window (Qt, offscreen) with boxes on pseudo-terminals and a
// simulated operator: the tiles' states, colours and counts, the totals and
// the report; Stop and closing while a box writes; a box unplugged and put
// back; report lines held while the report's folder is gone, then sent to
// another file named in the chooser; the checked ports remembered for the
// next start, also with simulated boxes; "Find boxes" off the UI thread.
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ModalAnswers.h"
#include "cli/JsonLine.h"
#include "platform/StationTile.h"
#include "platform/StationWindow.h"
#include "platform/Translations.h"
#include "sim/CartBox.h"
#include "sim/SwapPlan.h"
#include "support/SilentBox.h"
#include "words/WindowTexts.h"

namespace station_window_test {

namespace {

constexpr int kGenerousMs = 180000;  // the waits end at the event

// The window with every tile's contents recorded as the controller hands them over.
class RecordingWindow : public CStationWindow {
public:
    using CStationWindow::CStationWindow;
    void ShowTile(size_t box, const TileContent& content) override {
        if (contents.size() <= box) contents.resize(box + 1);
        contents[box].push_back(content);
        CStationWindow::ShowTile(box, content);
    }
    // The states of box `box` so far, each once in a row ("writing" without
    // its percentage, "take out ✗" without its reason).
    std::vector<std::string> Words(size_t box) const {
        std::vector<std::string> words;
        if (box >= contents.size()) return words;
        for (const TileContent& content : contents[box]) {
            std::string word = content.words;
            for (const char* state : {"writing", "verifying", "take out ✗", "no answer"}) {
                if (word.starts_with(state)) word = state;
            }
            if (words.empty() || words.back() != word) words.push_back(word);
        }
        return words;
    }
    bool Showed(size_t box, const std::string& start) const {
        const auto words = Words(box);
        return std::any_of(words.begin(), words.end(), [&](const std::string& w) { return w.starts_with(start); });
    }
    std::vector<std::vector<TileContent>> contents;
};

sim::Options Operator(const std::string& schedule) {
    sim::Options options;
    std::string error;
    EXPECT_TRUE(sim::ParseSwaps(schedule, options.swaps, error)) << error;
    return options;
}

// Takes each cartridge out 100 ms after the loader is done with it and puts
// the next one in 300 ms later, `cartridges` in all.
std::string QuickHands(int cartridges) {
    std::string schedule;
    for (int i = 1; i < cartridges; ++i) schedule += "used+100ms:out,300ms:in,";
    return schedule + "used+100ms:out";
}

class StationWindowTest : public ::testing::Test {
protected:
    void SetUp() override { QSettings().remove(QStringLiteral("station")); }
    void TearDown() override { QSettings().remove(QStringLiteral("station")); }

    std::string MakeImage(size_t size) {
        const std::string path = tmp.filePath(QStringLiteral("game.bin")).toStdString();
        std::vector<char> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        return path;
    }
    sim::CCartBox& AddBox(sim::Options options) {
        boxes.push_back(std::make_unique<sim::CCartBox>(std::move(options)));
        EXPECT_TRUE(boxes.back()->Start()) << boxes.back()->Error();
        return *boxes.back();
    }
    Options SetUpFor(const std::string& image) {
        Options options;
        options.file = image;
        for (const auto& box : boxes) options.ports.push_back(box->SlavePath());
        options.report = Report();
        return options;
    }
    std::string Report() const { return tmp.filePath(QStringLiteral("report.jsonl")).toStdString(); }
    std::vector<std::string> ReportLines() const {
        std::vector<std::string> lines;
        std::ifstream in(Report());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static bool WaitEnded(const CStationWindow& window) {
        return QTest::qWaitFor([&] { return !const_cast<CStationWindow&>(window).Controller().Running(); }, kGenerousMs);
    }

    QTemporaryDir tmp;
    ModalAnswers answers;
    std::vector<std::unique_ptr<sim::CCartBox>> boxes;
};

TEST_F(StationWindowTest, ThreeBoxesWriteUntilTheCountWithTilesTotalsAndReport) {
    for (int i = 0; i < 3; ++i) AddBox(Operator(QuickHands(3)));
    Options options = SetUpFor(MakeImage(3 * 512 + 100));
    options.count = 6;
    RecordingWindow window(options);
    window.show();
    ASSERT_TRUE(window.StartRun());
    ASSERT_TRUE(WaitEnded(window));

    uint64_t good = 0;
    for (size_t box = 0; box < 3; ++box) {
        SCOPED_TRACE(box);
        // put in, writing, take out ✓, and the colours that go with them.
        EXPECT_TRUE(window.Showed(box, "put in"));
        EXPECT_TRUE(window.Showed(box, "writing"));
        EXPECT_TRUE(window.Showed(box, "take out ✓"));
        for (const TileContent& content : window.contents[box]) {
            if (content.words.starts_with("writing")) {
                EXPECT_EQ(content.colours, tile_colours::kBusy);
            } else if (content.words == "take out ✓") {
                EXPECT_EQ(content.colours, tile_colours::kGood);
            } else if (content.words == "put in") {
                EXPECT_EQ(content.colours, tile_colours::kWaiting);
            }
        }
        const TileContent& last = window.contents[box].back();
        EXPECT_EQ(last.cartridge, "32Mb子卡");
        good += static_cast<uint64_t>(std::stoi(last.counts));
        // What the tile shows once the last look was drawn.
        EXPECT_TRUE(window.Tiles()[box]->Text().contains(QString::fromStdString(last.counts)));
    }
    EXPECT_EQ(good, 6U);
    EXPECT_TRUE(window.Totals().contains(QStringLiteral("6 good, 0 failed"))) << window.Totals().toStdString();
    EXPECT_GE(window.SoundsPlayed(), 6);

    // One strict JSON line per cartridge the station finished, 6 of them good.
    const std::vector<std::string> lines = ReportLines();
    const std::vector<JsonObject> entries = ReadReport(Report());
    EXPECT_EQ(entries.size(), lines.size());
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const JsonObject& e) { return Text(e, "result") == "good"; }),
              6);
    EXPECT_EQ(window.Controller().LastStatus(), 0);
    EXPECT_TRUE(answers.Unexpected().isEmpty());
}

// Stop, or closing the window, while a box writes: the question first, then
// the transfer cut with 8F 01 and its cartridge reported as interrupted.
TEST_F(StationWindowTest, StopOrCloseWhileWritingAsksThenCutsAndReports) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "stop");
        boxes.clear();
        std::filesystem::remove(Report());
        sim::Options paced;
        paced.paced = true;
        sim::CCartBox& box = AddBox(paced);
        RecordingWindow window(SetUpFor(MakeImage(96 * 1024)));
        window.show();
        ASSERT_TRUE(window.StartRun());
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.Showed(0, "writing"); }, kGenerousMs));
        ASSERT_TRUE(box.WaitForCommand(0x88, std::chrono::milliseconds(kGenerousMs)));
        answers.Press(QMessageBox::Yes);
        if (close) {
            window.close();
        } else {
            window.StopRun();
        }
        ASSERT_TRUE(WaitEnded(window));
        EXPECT_EQ(answers.BoxTexts().size(), close ? 2 : 1);
        EXPECT_TRUE(answers.BoxTexts().back().contains(QStringLiteral("Stop them?")));
        EXPECT_EQ(window.isVisible(), !close);
        ASSERT_TRUE(box.WaitForCommand(0x8F, std::chrono::milliseconds(kGenerousMs)));
        const std::vector<JsonObject> entries = ReadReport(Report());
        ASSERT_EQ(entries.size(), 1U);
        EXPECT_EQ(Text(entries[0], "result"), "interrupted");
        EXPECT_TRUE(window.Showed(0, "stopped"));
    }
}

// A box pulled out in the middle of the data: its tile shows it unplugged,
// then the station opens it again and it goes on.
TEST_F(StationWindowTest, UnpluggedBoxShowsItAndGoesOnOnceBack) {
    sim::Options pulled = Operator(QuickHands(2));
    pulled.pluggable = true;
    pulled.faults.push_back({sim::Stage::Data, sim::FaultKind::Unplug, 2});
    sim::CCartBox& box = AddBox(pulled);
    AddBox(Operator(QuickHands(2)));
    RecordingWindow window(SetUpFor(MakeImage(6 * 512)));
    window.show();
    ASSERT_TRUE(window.StartRun());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Showed(0, "unplugged"); }, kGenerousMs));
    EXPECT_EQ(window.contents[0].back().colours, tile_colours::kAway);
    ASSERT_TRUE(box.Replug());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Words(0).back() == "take out ✓"; }, kGenerousMs));
    const auto words = window.Words(0);
    const auto unplugged = std::find(words.begin(), words.end(), "unplugged");
    EXPECT_NE(std::find(unplugged, words.end(), "take out ✓"), words.end());
    // The other box may be writing: stopped without the question.
    window.Controller().Stop();
    ASSERT_TRUE(WaitEnded(window));
    EXPECT_EQ(window.contents[0].back().counts, "1 good, 1 failed");
}

// The report's folder goes away while the station runs (a share gone): the
// notice says why and the totals line how many lines are kept; "Report to
// another file" takes the file named in the chooser, and the kept line and
// every later one go there in order.
TEST_F(StationWindowTest, HeldReportLinesGoToTheFileNamedInTheChooser) {
    sim::CCartBox& box = AddBox(Operator("used:out,3600s:in,used:out,3600s:in,used:out"));
    const QString share = tmp.filePath(QStringLiteral("share"));
    ASSERT_TRUE(QDir().mkpath(share));
    Options options = SetUpFor(MakeImage(3 * 512));
    options.report = (share + QStringLiteral("/report.jsonl")).toStdString();
    const std::string other = tmp.filePath(QStringLiteral("other.jsonl")).toStdString();
    RecordingWindow window(options);
    window.show();
    QPushButton* otherReport = window.OtherReportButton();
    EXPECT_FALSE(otherReport->isVisible());
    ASSERT_TRUE(window.StartRun());
    const auto lines = [](const std::string& path) {
        std::ifstream in(path);
        size_t count = 0;
        for (std::string line; std::getline(in, line);) ++count;
        return count;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(options.report) == 1; }, kGenerousMs));
    ASSERT_TRUE(QDir(share).removeRecursively());
    // The next cartridge once the last one is out.
    const auto next = [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.Insertions().back().removed; }, kGenerousMs));
        ASSERT_TRUE(box.RunNextSwap());
    };
    next();  // the second: written, its line held
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherReport->isVisible(); }, kGenerousMs));
    EXPECT_TRUE(window.Notice().startsWith(QString::fromStdString("cannot write the report " + options.report + ": ")))
        << window.Notice().toStdString();
    EXPECT_TRUE(window.Totals().contains(QStringLiteral("report lines kept: 1"))) << window.Totals().toStdString();

    answers.Then([&](QWidget* dialog) {
        auto* chooser = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Where the report goes"));
        ModalAnswers::TypeAndAccept(chooser, QString::fromStdString(other));
    });
    QTest::mouseClick(otherReport, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherReport->isVisible(); }, kGenerousMs));
    EXPECT_TRUE(window.Notice().startsWith(QString::fromStdString("the report " + other + " is written again")))
        << window.Notice().toStdString();
    EXPECT_FALSE(window.Totals().contains(QStringLiteral("report lines kept"))) << window.Totals().toStdString();
    next();  // the third: its line goes to the other file too
    ASSERT_TRUE(box.WaitSwapsDone(std::chrono::milliseconds(kGenerousMs)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines(other) == 2; }, kGenerousMs));
    window.Controller().Stop();
    ASSERT_TRUE(WaitEnded(window));
    const std::vector<JsonObject> entries = ReadReport(other);
    ASSERT_EQ(entries.size(), 2U);
    for (const JsonObject& entry : entries) EXPECT_EQ(Text(entry, "result"), "good");
    EXPECT_EQ(window.Controller().LastStatus(), 0);
    EXPECT_TRUE(answers.AllAnswered());
    EXPECT_TRUE(answers.Unexpected().isEmpty());
}

// A set-up that cannot run says why in a message box and starts nothing.
TEST_F(StationWindowTest, SetUpThatCannotRunSaysWhy) {
    sim::CCartBox& box = AddBox({});
    const std::string image = MakeImage(512);
    const std::string folderAsReport = tmp.path().toStdString();
    struct Case {
        const char* name;
        std::string image;
        bool port;
        std::string report;
        std::string says;
    };
    const Case cases[] = {
        {"no image", "", true, "", "cannot read image "},
        {"missing image", image + ".gone", true, "", "cannot read image " + image + ".gone"},
        {"no port", image, false, "", "no port is checked"},
        {"report is a folder", image, true, folderAsReport, "cannot write the report " + folderAsReport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.file = c.image;
        if (c.port) options.ports = {box.SlavePath()};
        options.report = c.report;
        CStationWindow window(options);
        answers.Press(QMessageBox::Ok);
        EXPECT_FALSE(window.StartRun());
        EXPECT_FALSE(window.Controller().Running());
        ASSERT_FALSE(answers.BoxTexts().isEmpty());
        EXPECT_TRUE(answers.BoxTexts().back().startsWith(QString::fromStdString(c.says)))
            << answers.BoxTexts().back().toStdString();
    }
    // Nothing was asked of the box.
    EXPECT_TRUE(box.Frames().empty());
}

// The ports checked for a run that started are checked at the next start;
// ports given on the command line win.
TEST_F(StationWindowTest, CheckedPortsAreRememberedForTheNextStart) {
    sim::CCartBox& first = AddBox({});
    sim::CCartBox& second = AddBox({});
    const std::string image = MakeImage(512);
    {
        Options options = SetUpFor(image);
        options.ports = {first.SlavePath()};
        CStationWindow window(options);
        ASSERT_TRUE(window.StartRun());
        window.Controller().Stop();  // whether or not the box is writing yet
        ASSERT_TRUE(WaitEnded(window));
    }
    Options again;
    const CStationWindow next(again);
    EXPECT_EQ(next.CheckedPorts(), QStringList{QString::fromStdString(first.SlavePath())});
    again.ports = {second.SlavePath()};
    const CStationWindow given(again);
    EXPECT_EQ(given.CheckedPorts(), QStringList{QString::fromStdString(second.SlavePath())});
}

// With simulated boxes the window remembers the ports checked for the run,
// as the Windows window does: they are checked at the next start.
TEST_F(StationWindowTest, PortsCheckedForSimulatedBoxesAreRememberedToo) {
    const std::string image = MakeImage(4096);
    {
        Options options;
        options.file = image;
        options.report = Report();
        options.ports = {"COM7", "COM8"};
        options.sim.enabled = true;
        options.sim.box.card = sim::Card::None;  // nothing is written
        RecordingWindow window(options);
        EXPECT_EQ(window.CheckedPorts(), (QStringList{QStringLiteral("COM7"), QStringLiteral("COM8")}));
        ASSERT_TRUE(window.StartRun());
        // One simulated box for each port checked; not a cartridge to cut: closes without asking.
        EXPECT_EQ(window.Tiles().size(), 2U);
        window.close();
        ASSERT_TRUE(WaitEnded(window));
        EXPECT_TRUE(answers.BoxTexts().isEmpty());
    }
    const CStationWindow next(Options{});
    EXPECT_EQ(next.CheckedPorts(), (QStringList{QStringLiteral("COM7"), QStringLiteral("COM8")}));
}

// "Find boxes" asks every port present (here the links of a folder named in
// $CARTLOADER_SERIAL_DIR) off the UI thread and checks those where a box
// answers; the window answers meanwhile.
TEST_F(StationWindowTest, FindBoxesChecksThePortsWhereABoxAnswers) {
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("serial")));
    const QString folder = tmp.filePath(QStringLiteral("serial"));
    qputenv("CARTLOADER_SERIAL_DIR", folder.toUtf8());
    const auto link = [&](const sim::CCartBox& box, const char* name) {
        const QString path = folder + QStringLiteral("/") + QLatin1String(name);
        EXPECT_TRUE(QFile::link(QString::fromStdString(box.SlavePath()), path));
        return path;
    };
    link(AddBox(Silent()), "a-silent");
    const QString first = link(AddBox({}), "b-box");
    const QString second = link(AddBox({}), "c-box");
    CStationWindow window(Options{});
    EXPECT_TRUE(window.CheckedPorts().isEmpty());
    EXPECT_EQ(window.PortList()->count(), 3);  // the ports present: the folder's
    auto* findBoxes = window.findChild<QPushButton*>(QStringLiteral("findBoxes"));
    QTest::mouseClick(findBoxes, Qt::LeftButton);
    // The click has returned before any answer: the answers come through the
    // event loop, which has not run since.
    EXPECT_TRUE(window.Controller().Searching());
    EXPECT_FALSE(findBoxes->isEnabled());
    EXPECT_EQ(window.Notice(), QString::fromUtf8(Say(WindowText::Searching).data()));
    EXPECT_TRUE(window.CheckedPorts().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Controller().Searching(); }, kGenerousMs));
    EXPECT_EQ(window.CheckedPorts(), (QStringList{first, second}));
    EXPECT_EQ(window.PortList()->count(), 3);
    EXPECT_TRUE(findBoxes->isEnabled());
    EXPECT_EQ(window.Notice(), QStringLiteral("Boxes answer on %1, %2.").arg(first, second));
    qunsetenv("CARTLOADER_SERIAL_DIR");
}

// A port that no search lists (a box behind a serial device server) is typed
// in and added checked; a name that is no port is refused.
TEST_F(StationWindowTest, APortTypedInIsAddedChecked) {
    CStationWindow window(Options{});
    auto* field = window.findChild<QLineEdit*>(QStringLiteral("newPort"));
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("RFC2217://bench3:4001"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("addPort")), Qt::LeftButton);
    EXPECT_EQ(window.CheckedPorts(), QStringList{QStringLiteral("rfc2217://bench3:4001")});
    EXPECT_TRUE(field->text().isEmpty());
    answers.Press(QMessageBox::Ok);
    field->setText(QStringLiteral("rfc2217://bench3"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_FALSE(answers.BoxTexts().isEmpty());
    EXPECT_EQ(answers.BoxTexts().back(), QStringLiteral("not a port: rfc2217://bench3"));
    EXPECT_EQ(window.CheckedPorts(), QStringList{QStringLiteral("rfc2217://bench3:4001")});
}

// Not a check: the picture of the window for the README, in Chinese, three
// boxes in three states (CARTLOADER_STATION_SCREENSHOT=<file.png>).
TEST_F(StationWindowTest, Screenshot) {
    const QString shotPath = qEnvironmentVariable("CARTLOADER_STATION_SCREENSHOT");
    if (shotPath.isEmpty()) GTEST_SKIP() << "set CARTLOADER_STATION_SCREENSHOT=<file.png>";
    sim::Options writing;
    writing.paced = true;
    AddBox(writing);
    sim::Options unsupported;
    unsupported.card = sim::Card::Unsupported;
    AddBox(unsupported);
    AddBox({});
    SetLanguage(Language::Chinese);
    InstallTranslations(Language::Chinese, true);
    RecordingWindow window(SetUpFor(MakeImage(400 * 1024)));
    window.resize(1200, 720);
    window.show();
    ASSERT_TRUE(window.StartRun());
    const auto marked = [&](size_t box, TileMark mark) {
        return box < window.contents.size() && window.contents[box].back().mark == mark;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return marked(2, TileMark::Good) && marked(1, TileMark::Bad); }, kGenerousMs));
    QTest::qWait(2500);  // the first box some way into its image, the clock past zero
    EXPECT_TRUE(window.grab().save(shotPath));
    window.Controller().Stop();
    ASSERT_TRUE(WaitEnded(window));
    SetLanguage(Language::English);
    InstallTranslations(Language::English, true);
}

}  // namespace

}  // namespace station_window_test
