// A port button's menu on the real window: the ports present (here the links
// of a folder named in $CARTLOADER_SERIAL_DIR), a choice taken as a click on
// the button with its caption and line, "查找下载器" taking the port where a
// box answers, and the choice remembered for the next start unless an option
// names the port.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <cstdlib>
#include <memory>
#include <vector>

#include "WindowFixture.h"
#include "core/Texts.h"
#include "app/WindowOptions.h"
#include "platform/PortMemory.h"
#include "sim/CartBox.h"
#include "support/SilentBox.h"

namespace window_port_menu_test {

namespace {

class WindowPortMenuTest : public WindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("serial")));
        ::setenv("CARTLOADER_SERIAL_DIR", Folder().c_str(), 1);
        QSettings().remove(QStringLiteral("ports"));
    }
    void TearDown() override {
        ::unsetenv("CARTLOADER_SERIAL_DIR");
        QSettings().remove(QStringLiteral("ports"));
    }
    std::string Folder() const { return tmp.filePath(QStringLiteral("serial")).toStdString(); }
    // A box on a pseudo-terminal, linked as `name` in the folder.
    std::string AddBox(const char* name, sim::Options options = {}) {
        boxes.push_back(std::make_unique<sim::CCartBox>(options));
        if (!boxes.back()->Start()) return {};
        const std::string link = Folder() + "/" + name;
        QFile::link(QString::fromStdString(boxes.back()->SlavePath()), QString::fromStdString(link));
        return link;
    }
    // The entries of the menu of button `id`, and the action with `text`.
    QStringList Entries(QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) texts << action->text();
        }
        return texts;
    }
    void Choose(int id, const QString& text) {
        std::unique_ptr<QMenu> menu(window.PortMenu(id));
        for (QAction* action : menu->actions()) {
            if (action->text() == text) return action->trigger();
        }
        ADD_FAILURE() << "no entry " << text.toStdString();
    }
    QString Caption(int id) { return qobject_cast<QRadioButton*>(Ctl(id))->text(); }

    std::vector<std::unique_ptr<sim::CCartBox>> boxes;
};

TEST_F(WindowPortMenuTest, ChoosingAPortOpensItAndIsRemembered) {
    const std::string silent = AddBox("a-silent", Silent());
    const std::string box = AddBox("b-box");
    ShowWithoutPort();

    std::unique_ptr<QMenu> menu(window.PortMenu(IDC_COM2));
    EXPECT_EQ(Entries(*menu), (QStringList{QStringLiteral("a-silent"), QStringLiteral("b-box"),
                                           QString::fromUtf8(text::kFindBox)}));
    menu.reset();

    Choose(IDC_COM2, QStringLiteral("b-box"));
    EXPECT_EQ(dlg->PortName(IDC_COM2), box);
    // The caption keeps the name's end; the tool tip tells the whole device.
    EXPECT_TRUE(Caption(IDC_COM2).endsWith(QStringLiteral("box"))) << Caption(IDC_COM2).toStdString();
    EXPECT_TRUE(Ctl(IDC_COM2)->toolTip().startsWith(QString::fromStdString(box)));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(Ctl(IDC_COM2))->isChecked());
    EXPECT_TRUE(PaneText(window).endsWith(QString::fromUtf8(text::kCom2Opened) + u'\n'));
    EXPECT_NE(dlg->Port(), INVALID_PORT_HANDLE);
    EXPECT_EQ(LoadRememberedPorts().com2, box);
    EXPECT_EQ(LoadRememberedPorts().com1, "");
    // The menu now marks the button's port.
    menu.reset(window.PortMenu(IDC_COM2));
    EXPECT_TRUE(menu->actions()[1]->isChecked());
    EXPECT_FALSE(menu->actions()[0]->isChecked());
    (void)silent;
}

TEST_F(WindowPortMenuTest, FindTheBoxTakesThePortWhereABoxAnswers) {
    AddBox("a-silent", Silent());
    const std::string box = AddBox("b-box");
    ShowWithoutPort();

    Choose(IDC_COM1, QString::fromUtf8(text::kFindBox));
    EXPECT_EQ(dlg->PortName(IDC_COM1), box);
    EXPECT_TRUE(Caption(IDC_COM1).endsWith(QStringLiteral("box"))) << Caption(IDC_COM1).toStdString();
    EXPECT_TRUE(PaneText(window).endsWith(QString::fromUtf8(text::kCom1Opened) + u'\n'));
    EXPECT_EQ(LoadRememberedPorts().com1, box);
    // The box was asked 80 00 by the search, then taken as the button's port.
    EXPECT_EQ(boxes[1]->Frames().size(), 1U);
    EXPECT_TRUE(answers.Unexpected().isEmpty());
}

TEST_F(WindowPortMenuTest, FindTheBoxWithNoBoxSaysSoAndKeepsThePort) {
    AddBox("a-silent", Silent());
    auto own = std::make_unique<sim::CCartBox>(sim::Options{});
    ASSERT_TRUE(own->Start());
    Bind(own->SlavePath(), MissingPort());
    answers.Press(QMessageBox::Ok);
    window.show();

    answers.Press(QMessageBox::Ok);
    Choose(IDC_COM1, QString::fromUtf8(text::kFindBox));
    ASSERT_FALSE(answers.BoxTexts().isEmpty());
    EXPECT_EQ(answers.BoxTexts().back(), QString::fromUtf8(text::kNoBoxFound));
    EXPECT_EQ(dlg->PortName(IDC_COM1), own->SlavePath());
    EXPECT_NE(dlg->Port(), INVALID_PORT_HANDLE);  // opened again
    EXPECT_EQ(LoadRememberedPorts().com1, "");
}

// The next start: a remembered port replaces the template's name, but not a
// port that --com1/--com2 or the environment name, and not a name that is no
// port at all.
TEST_F(WindowPortMenuTest, TheNextStartOpensTheRememberedPort) {
    RememberPort(IDC_COM1, "/dev/ttyUSB7");
    RememberPort(IDC_COM2, "not a port");
    const auto noEnvironment = [](const char*) -> const char* { return nullptr; };

    WindowOptions plain = ParseWindowOptions({}, noEnvironment);
    ApplyRememberedPorts(plain, LoadRememberedPorts());
    EXPECT_EQ(plain.com1, "/dev/ttyUSB7");
    EXPECT_EQ(plain.com2, "COM2");

    WindowOptions given = ParseWindowOptions({"--com1", "/dev/ttyACM0"}, noEnvironment);
    ApplyRememberedPorts(given, LoadRememberedPorts());
    EXPECT_EQ(given.com1, "/dev/ttyACM0");

    WindowOptions fromEnvironment = ParseWindowOptions(
        {}, [](const char* name) -> const char* {
            return std::string_view(name) == "CARTLOADER_COM1" ? "/dev/ttyS3" : nullptr;
        });
    ApplyRememberedPorts(fromEnvironment, LoadRememberedPorts());
    EXPECT_EQ(fromEnvironment.com1, "/dev/ttyS3");
}

}  // namespace

}  // namespace window_port_menu_test
