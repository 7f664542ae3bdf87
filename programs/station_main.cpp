// Entry of the station window program (Qt).
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>

#include "Version.h"
#include "commandline/Options.h"
#include "platform/DisplayCheck.h"
#include "platform/StationMemory.h"
#include "platform/StationWindow.h"
#include "platform/Translations.h"
#include "words/CommandTexts.h"

int main(int argc, char* argv[]) {
    Options options;
    std::string error;
    // Help and version need no display; the toolkit's own options (-platform
    // ...) are only known once QApplication has taken them out.
    if (ParseStationWindowOptions(argc, argv, options, error) && (options.help || options.version)) {
        if (options.help) {
            std::fputs(StationWindowHelp().c_str(), stdout);
        } else {
            std::printf("cartloader-station %s\n", CARTLOADER_VERSION);
        }
        return 0;
    }
    if (DisplayMissing()) {
        std::fputs("cartloader-station: no display found; run it under a desktop session or with: "
                   "xvfb-run -a build/cartloader-station\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("cartloader"));
    QCoreApplication::setApplicationName(QStringLiteral("cartloader"));
    if (!ParseStationWindowOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "cartloader-station: %s\n",
                     Say(CommandText::SeeHelp, error, "cartloader-station").c_str());
        return 2;
    }
    // The language given, or the one given last time, or the system's; Qt's
    // own dialogs follow it too.
    const Language language = ChooseStationLanguage(options.language);
    SetLanguage(language);
    InstallTranslations(language, true);
    CStationWindow window(options);
    window.setWindowIcon(QIcon(QStringLiteral(":/cartloader/icon128.png")));
    window.show();
    if (options.start) window.StartRun();
    return QApplication::exec();
}
