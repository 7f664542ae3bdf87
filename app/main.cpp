// Entry of the window program.
#include <QApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Version.h"
#include "app/LoaderApp.h"

namespace {

// Without a display Qt would abort with a message few can act on.
bool DisplayMissing() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread yet
        return value == nullptr || *value == '\0';
    };
    return unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM");
#else
    return false;
#endif
}

constexpr const char* kHelp =
    "usage: cartloader [--help | --version]\n"
    "\n"
    "The loader window: writes an image file into the cartridge of a downloader box\n"
    "on a serial port. \"打开文件\" chooses the image (or drop the file onto the\n"
    "window), \"下载\" writes it, \"退出\" cancels a running transfer or ends the\n"
    "program. COM1 and COM2 open $CARTLOADER_COM1 and $CARTLOADER_COM2, by default\n"
    "/dev/ttyS0 and /dev/ttyS1. The folders the file choosers last used are kept in\n"
    "~/.config/cartloader/cartloader.conf.\n"
    "\n"
    "  --help      print this help\n"
    "  --version   print the version\n";

// The window takes no command line; only these two answer without a display.
// True when one of them was given and answered.
bool AnsweredInfoOption(int argc, char* argv[]) {
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kHelp, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("cartloader %s\n", CARTLOADER_VERSION);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (AnsweredInfoOption(argc, argv)) return 0;
    if (DisplayMissing()) {
        std::fputs(
            "cartloader: no display found; run it under a desktop session or with: "
            "xvfb-run -a build/cartloader\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // Where the user's settings live: ~/.config/cartloader/cartloader.conf.
    QCoreApplication::setOrganizationName(QStringLiteral("cartloader"));
    CLoaderApp theApp;
    theApp.InitInstance();
    return 0;
}
