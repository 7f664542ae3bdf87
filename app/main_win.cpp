// Entry of the window program on Windows.
#include <windows.h>

#include "app/LoaderApp.h"
#include "app/RunningMark.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/,
                    int /*show*/) {
    MarkProgramRunning();
    CLoaderApp theApp;
    theApp.InitInstance();
    return 0;
}
