// The station window (cartloader-station) against the command line's station:
// what each costs while every slot waits, and the window's memory over a
// shift of quickly swapped cartridges.
#pragma once

#include <string>
#include <vector>

namespace bench {

// One program over the idle window.
struct StationIdleFigures {
    std::string error;
    double seconds = 0;
    double cpuSeconds = 0;
    long wakeups = 0;
    long rssKiB = 0;
};

// The window's resident memory when the report had reached `lines` lines.
struct StationMemoryMark {
    int lines = 0;
    long rssKiB = 0;
};

struct StationWindowFigures {
    std::string error;  // nothing measured (no cartloader-station, no boxes)
    int boxes = 0;
    double settleSeconds = 0;
    StationIdleFigures window;
    StationIdleFigures cli;
    // The shift.
    std::string shiftError;
    int cartridges = 0;
    double shiftSeconds = 0;  // from the start of the program to the last report line
    std::vector<StationMemoryMark> marks;
};

// `boxes` boxes idle for `idleSeconds` after a settle, then a shift of
// `cartridges` cartridges.
StationWindowFigures MeasureStationWindow(int boxes, double idleSeconds, int cartridges);
void PrintStationWindow(const StationWindowFigures& figures);

}  // namespace bench
