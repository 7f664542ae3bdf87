// The window tests need a QApplication; they run on the offscreen platform
// unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <cstdio>

#include "words/Language.h"

namespace {

// The offscreen platform warns about every fixed-size window; nothing to act on.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(QuietHandler);
    // The settings the window keeps (the choosers' folders) go to a folder of
    // this run, never into the user's own.
    QTemporaryDir settingsHome;
    if (!settingsHome.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toUtf8());
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, settingsHome.path());
        QSettings::setPath(format, QSettings::SystemScope, settingsHome.path());
    }
    // The tests read the windows' English words, whatever the machine's language;
    // those that read another set it themselves.
    SetLanguage(Language::English);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("cartloader-tests"));
    return RUN_ALL_TESTS();
}
