// How the station window (Qt, offscreen) looks to the line: with 4, 8 and 16
// simulated boxes at 1280×800 and at 1920×1080 every tile whole inside the
// window, no scroll bar, the set-up folded to one line; the window's words
// in Chinese and in English, Qt's own chooser titled in the language; every
// control reachable by keys and named for a screen reader; F11.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "ModalAnswers.h"
#include "platform/StationTile.h"
#include "platform/StationWindow.h"
#include "platform/Translations.h"
#include "station/StationWords.h"
#include "words/StationTexts.h"
#include "words/WindowTexts.h"

namespace station_window_look_test {

namespace {

constexpr int kGenerousMs = 120000;

QString Say8(WindowText id) {
    return QString::fromUtf8(Say(id).data(), static_cast<qsizetype>(Say(id).size()));
}

// What a tile says while its box waits for a cartridge, in the language set.
std::string PutIn() {
    BoxStatus status;
    status.phase = BoxPhase::PutIn;
    return StatusText(status, true);
}

// `count` simulated boxes with no cartridge: every tile says "put in".
Options SimulatedBoxes(size_t count) {
    Options options;
    for (size_t i = 1; i <= count; ++i) options.ports.push_back("COM" + std::to_string(i));
    options.sim.enabled = true;
    options.sim.box.card = sim::Card::None;
    return options;
}

class StationWindowLook : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().remove(QStringLiteral("station"));
        image = tmp.filePath(QStringLiteral("game.bin")).toStdString();
        QFile file(QString::fromStdString(image));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    }
    void TearDown() override {
        SpeakIn(Language::English);
        QSettings().remove(QStringLiteral("station"));
    }
    static void SpeakIn(Language language) {
        SetLanguage(language);
        InstallTranslations(language, true);
    }
    Options Boxes(size_t count) {
        Options options = SimulatedBoxes(count);
        options.file = image;
        options.report = tmp.filePath(QStringLiteral("report.jsonl")).toStdString();
        return options;
    }
    // Started, every tile drawn with its first state.
    static void Run(CStationWindow& window, size_t count) {
        ASSERT_TRUE(window.StartRun());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto tiles = window.Tiles();
                return tiles.size() == count && std::all_of(tiles.begin(), tiles.end(), [](CStationTile* tile) {
                           return tile->Content().words == PutIn();
                       });
            },
            kGenerousMs));
    }
    static void End(CStationWindow& window) {
        window.Controller().Stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Controller().Running(); }, kGenerousMs));
    }

    QTemporaryDir tmp;
    std::string image;
    ModalAnswers answers;
};

TEST_F(StationWindowLook, EveryTileIsWholeInSightWithoutAScrollBar) {
    struct Screen {
        int width;
        int height;
    };
    for (const Screen screen : {Screen{1280, 800}, Screen{1920, 1080}}) {
        std::map<size_t, int> wordsType;
        for (const size_t count : {4U, 8U, 16U}) {
            SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + " with " +
                         std::to_string(count) + " boxes");
            CStationWindow window(Boxes(count));
            window.resize(screen.width, screen.height);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            Run(window, count);
            // The window stays the size of the screen: nothing in it asks for more.
            EXPECT_EQ(window.size(), QSize(screen.width, screen.height));
            EXPECT_FALSE(window.SetupPanel()->isVisible());
            for (const QScrollBar* bar : window.findChildren<QScrollBar*>()) EXPECT_FALSE(bar->isVisible());
            const QRect inside = window.rect();
            QRegion covered;
            for (CStationTile* tile : window.Tiles()) {
                const QRect at(tile->mapTo(&window, QPoint(0, 0)), tile->size());
                EXPECT_TRUE(tile->isVisible());
                EXPECT_TRUE(inside.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
                EXPECT_FALSE(covered.intersects(at));
                covered += at;
                // Large enough to read a step away.
                EXPECT_GE(at.width(), 280);
                EXPECT_GE(at.height(), 150);
            }
            // What is drawn: the words scale with the tile.
            QTest::qWait(150);
            ASSERT_FALSE(window.grab().isNull());
            wordsType[count] = window.Tiles().front()->WordsType();
            EXPECT_GE(wordsType[count], 20);
            // Once the run has ended the set-up comes back; the tiles stay in sight below it.
            End(window);
            EXPECT_TRUE(window.SetupPanel()->isVisible());
        }
        EXPECT_GT(wordsType[4], wordsType[16]);
    }
}

// Every word of the window in the language set: the window's own (shared
// with the Win32 window, and those only this window has, from Qt
// Linguist's file), the tiles' and the totals'.
TEST_F(StationWindowLook, TheWindowsWordsAreInTheOperatorsLanguage) {
    struct Case {
        Language language;
        const char* title;
        const char* start;
        const char* verify;
        const char* placeholder;
    };
    const Case cases[] = {
        {Language::Chinese, "卡盒烧录站（模拟下载器）", "开始(&S)", "校验：写后读回每张卡盒并比较(&V)",
         "要写入每张卡盒的映像"},
        {Language::English, "Cartridge Station (simulated boxes)", "&Start",
         "&Verify: read each cartridge back and compare", "the image to write into every cartridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(LanguageCode(c.language)));
        SpeakIn(c.language);
        CStationWindow window(Boxes(2));
        window.show();
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.title));
        auto* start = window.findChild<QPushButton*>(QStringLiteral("start"));
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->text(), QString::fromUtf8(c.start));
        const auto checks = window.findChildren<QCheckBox*>();
        EXPECT_TRUE(std::any_of(checks.begin(), checks.end(),
                                [&](QCheckBox* box) { return box->text() == QString::fromUtf8(c.verify); }));
        const auto edits = window.findChildren<QLineEdit*>();
        EXPECT_TRUE(std::any_of(edits.begin(), edits.end(), [&](QLineEdit* edit) {
            return edit->placeholderText() == QString::fromUtf8(c.placeholder);
        }));
        // Each label is the shared catalogue's, in this language.
        QStringList labels;
        for (QLabel* label : window.findChildren<QLabel*>()) labels << label->text();
        for (const WindowText id : {WindowText::Image, WindowText::Ports, WindowText::Count, WindowText::Report}) {
            EXPECT_TRUE(labels.contains(QString::fromUtf8(Say(id, c.language).data()))) << Say(id, c.language);
        }
        Run(window, 2);
        // The tiles' states and the header's lines in the same language.
        for (CStationTile* tile : window.Tiles()) {
            EXPECT_TRUE(tile->Text().contains(QString::fromStdString(PutIn())))
                << tile->Text().toStdString();
        }
        const QString imageLine = window.findChild<QLabel*>(QStringLiteral("imageLine"))->text();
        EXPECT_TRUE(imageLine.contains(QString::fromStdString(Say(WindowText::ImageSize, "0.00", 4096))))
            << imageLine.toStdString();
        EXPECT_TRUE(imageLine.contains(Say8(WindowText::NoCount))) << imageLine.toStdString();
        EXPECT_TRUE(window.Totals().contains(QString::fromStdString(CountsText({})))) << window.Totals().toStdString();
        // The question before a stop comes from the shared catalogue as well.
        EXPECT_NE(Say8(WindowText::CutQuestion).contains(QStringLiteral("Stop them?")),
                  c.language == Language::Chinese);
        End(window);
    }
}

// Qt's own chooser (and its buttons) in the operator's language, from the
// translations Qt ships: "打开" under Chinese, "Open" under English.
TEST_F(StationWindowLook, QtsOwnChooserIsTitledInTheLanguage) {
    struct Case {
        Language language;
        const char* title;
    };
    for (const Case c : {Case{Language::Chinese, "打开"}, Case{Language::English, "Open"}}) {
        SCOPED_TRACE(c.title);
        SpeakIn(c.language);
        CStationWindow window(Options{});
        window.show();
        QString title;
        QStringList filters;
        answers.Then([&](QWidget* dialog) {
            auto* chooser = qobject_cast<QFileDialog*>(dialog);
            ASSERT_NE(chooser, nullptr);
            title = chooser->windowTitle();
            filters = chooser->nameFilters();
            chooser->reject();
        });
        auto* choose = window.findChild<QPushButton*>();
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("…")) choose = button;
        }
        QTest::mouseClick(choose, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.AllAnswered(); }, kGenerousMs));
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_TRUE(filters.contains(Say8(WindowText::ImageFiles))) << filters.join(QStringLiteral(";")).toStdString();
    }
}

// Tab goes through the set-up and the buttons in reading order; the labels'
// letters take the focus to their fields; each control and tile has a name
// for a screen reader; F11 fills the screen and gives the window back.
TEST_F(StationWindowLook, EveryControlIsReachableByKeysAndNamed) {
    CStationWindow window(Boxes(2));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* image = window.findChildren<QLineEdit*>().front();
    image->setFocus();
    std::vector<QWidget*> order{QApplication::focusWidget()};
    for (int i = 0; i < 11; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.push_back(QApplication::focusWidget());
    }
    const auto at = [&](size_t i) { return order[i]; };
    EXPECT_EQ(at(2), window.PortList());
    EXPECT_EQ(at(3)->objectName(), QStringLiteral("findBoxes"));
    EXPECT_EQ(at(4)->objectName(), QStringLiteral("newPort"));
    EXPECT_EQ(at(5)->objectName(), QStringLiteral("addPort"));
    EXPECT_NE(qobject_cast<QSpinBox*>(at(7)), nullptr);
    EXPECT_EQ(at(10)->objectName(), QStringLiteral("start"));
    for (QWidget* control : order) {
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->metaObject()->className();
        EXPECT_FALSE(control->accessibleName().contains(QLatin1Char('&'))) << control->accessibleName().toStdString();
    }
    // Alt and a label's letter: its field.
    QTest::keyClick(&window, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), at(8));
    QTest::keyClick(&window, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.PortList());

    Run(window, 2);
    // The set-up folded away with the focus in it: the focus goes to Stop, Tab stays among what is shown.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("stop"));
    for (CStationTile* tile : window.Tiles()) {
        EXPECT_EQ(tile->accessibleName(), QString::fromStdString(TileSpoken(tile->Content())));
        EXPECT_TRUE(tile->accessibleName().startsWith(QString::fromStdString(tile->Content().port + ", ")))
            << tile->accessibleName().toStdString();
    }
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isFullScreen(); }, 5000));
    QTest::keyClick(&window, Qt::Key_F11);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isFullScreen(); }, 5000));
    End(window);
}

// The window opens where it was when it last closed, maximised if it was.
TEST_F(StationWindowLook, TheWindowKeepsItsPlace) {
    {
        CStationWindow window(Options{});
        window.show();
        window.setGeometry(40, 50, 900, 640);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.size() == QSize(900, 640); }, 5000));
        window.close();
    }
    {
        const CStationWindow again(Options{});
        EXPECT_EQ(again.size(), QSize(900, 640));
        EXPECT_FALSE(again.isMaximized());
    }
    {
        CStationWindow window(Options{});
        window.showMaximized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isMaximized(); }, 5000));
        window.close();
    }
    CStationWindow again(Options{});
    again.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.isMaximized(); }, 5000));
    Options fullScreen;
    fullScreen.fullScreen = true;
    CStationWindow full(fullScreen);
    full.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return full.isFullScreen(); }, 5000));
}

}  // namespace

}  // namespace station_window_look_test
