// A long shift: the station with simulated boxes in the program, unpaced, and
// an operator on each who swaps the cartridge as soon as the loader is done
// with it, for thousands of cartridges; once in a terminal (`cartloader-cli
// station`) and once in the station window. Its resident memory, open
// descriptors and threads at the start, the middle and the end of the shift:
// none of them may grow with the cartridges.
#pragma once

#include <string>
#include <vector>

#include "bench/WatchedProcess.h"

namespace bench {

// What the program looked like over a few samples around one moment of the
// shift: the least and the most of each measure.
struct ShiftMark {
    long linesFrom = 0;  // cartridges reported over the samples
    long linesTo = 0;
    double seconds = 0;  // from the program's start, the first sample
    ProcessSample least;
    ProcessSample most;
};

// One program over the shift.
struct ShiftRun {
    std::string error;
    double seconds = 0;     // from its start until the report held every cartridge
    double cpuSeconds = 0;  // the program's, from its start to its last sample
    ShiftMark start, middle, end;
};

struct LongShiftFigures {
    int boxes = 0;
    int cartridges = 0;
    long startLines = 0;          // the start mark: once this many are reported
    long long terminalBytes = 0;  // what the command line wrote to its terminal
    ShiftRun terminal;
    ShiftRun window;
};

// `cartridges` good cartridges on `boxes` simulated boxes, in each program.
LongShiftFigures MeasureLongShift(int boxes, int cartridges);
void PrintLongShift(const LongShiftFigures& figures);

// True when a measure grew over the shift (the least of each mark's samples
// compared): descriptors or threads by any from the start to the end,
// resident memory by more than kShiftGrowthKiB from the middle to the end. A
// leak grows it in both halves alike; the first half also holds what the
// program's caches (Qt's, the allocator's) take as they fill.
inline constexpr long kShiftGrowthKiB = 64;
bool ShiftGrew(const ShiftRun& run);

}  // namespace bench
