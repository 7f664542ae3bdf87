// The application object runs the window modally with its controller and
// returns false once the window has closed.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "WindowFixture.h"
#include "app/LoaderApp.h"

namespace window_app_test {

namespace {

// Sets an environment variable for the scope of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(LoaderAppTest, InitInstanceRunsTheWindowUntilExit) {
    const QTemporaryDir tmp;
    const QByteArray missing = QFile::encodeName(tmp.filePath(QStringLiteral("no-such-tty")));
    ScopedEnv com1("CARTLOADER_COM1", missing);
    ScopedEnv com2("CARTLOADER_COM2", missing);
    ModalAnswers answers;
    answers.Press(QMessageBox::Ok, 2);
    QString caption;
    answers.OnWindowShown([&](QWidget* shown) {
        caption = shown->windowTitle();
        QTest::mouseClick(FindControl(*shown, ID_CANCEL), Qt::LeftButton);
    });

    EXPECT_FALSE(CLoaderApp().InitInstance());
    EXPECT_TRUE(answers.AllAnswered());
    EXPECT_EQ(caption, QString::fromUtf8("Velmora  Tavik下载工具--Pellorin  v1.0"));
    // The boxes are titled with the program file's name without its extension,
    // and show an OK button and no icon.
    ASSERT_EQ(answers.BoxTitles().size(), 2);
    EXPECT_EQ(answers.BoxIcons(), (QList<QMessageBox::Icon>{QMessageBox::NoIcon, QMessageBox::NoIcon}));
    EXPECT_EQ(answers.BoxTitles()[0], QStringLiteral("window_tests"));
    EXPECT_EQ(answers.BoxTexts()[1],
              QString::fromUtf8("打开串口1错误，请检查串口出错或者被占用！"));
}

}  // namespace

}  // namespace window_app_test
