// Every running copy of either program holds a handle to the same named
// mutex (it is never taken, only kept open); the name stays known to the
// system while any copy runs, and goes with the last one.
#include <windows.h>

#include "app/RunningMark.h"

void MarkProgramRunning() {
    // The handle is left to the end of the process on purpose.
    static const HANDLE mark = CreateMutexW(nullptr, FALSE, kRunningMutexName);
    (void)mark;
}
