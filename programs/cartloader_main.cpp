// Entry of the window program.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Version.h"
#include "app/LoaderApp.h"
#include "app/WindowOptions.h"
#include "platform/DisplayCheck.h"
#include "platform/Translations.h"

int main(int argc, char* argv[]) {
    const WindowOptions options = ParseWindowOptions(
        std::vector<std::string>(argv + 1, argv + argc),
        // NOLINTNEXTLINE(concurrency-mt-unsafe): one thread yet
        [](const char* name) -> const char* { return std::getenv(name); });
    if (!options.error.empty()) {
        std::fprintf(stderr, "cartloader: %s (see cartloader --help)\n", options.error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kWindowHelp, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("cartloader %s\n", CARTLOADER_VERSION);
        return 0;
    }
    if (DisplayMissing()) {
        std::fputs(
            "cartloader: no display found; run it under a desktop session or with: "
            "xvfb-run -a build/cartloader\n",
            stderr);
        return 1;
    }
    // What is not ours is the toolkit's (-platform, -style, ...).
    std::vector<std::string> rest = options.rest;
    std::vector<char*> qtArgs{argv[0]};
    for (std::string& arg : rest) qtArgs.push_back(arg.data());
    qtArgs.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgs.size()) - 1;
    QApplication app(qtArgc, qtArgs.data());
    // Where the user's settings live: ~/.config/cartloader/cartloader.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("cartloader"));
    // The window's own texts are the same in every language; Qt's dialogs
    // (file choosers, message-box buttons) follow the system's.
    InstallTranslations(SystemLanguage(), false);
    CLoaderApp theApp(options);
    theApp.InitInstance();
    return 0;
}
