// Entry of the window program.
#include <QApplication>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

int main(int argc, char* argv[]) {
    if (DisplayMissing()) {
        std::fputs(
            "cartloader: no display found; run it under a desktop session or with: "
            "xvfb-run -a build/cartloader\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    CLoaderApp theApp;
    theApp.InitInstance();
    return 0;
}
