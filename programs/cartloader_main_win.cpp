// Entry of the window program on Windows.
#include <windows.h>

#include "app/LoaderApp.h"
#include "core/RunningMark.h"
#include "app/WindowCommandLine.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    const WindowOptions options = ReadWindowOptions();
    if (const int status = AnswerWindowOptions(options); status >= 0) return status;
    MarkProgramRunning();
    CLoaderApp theApp(options);
    theApp.InitInstance();
    return 0;
}
