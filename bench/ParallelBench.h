// Several controllers, each downloading to its own simulated box at once,
// against one alone: on boxes paced at the line rate of 115200 baud, and on
// boxes that answer at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ParallelFigures {
    std::string error;
    bool paced = false;
    uint32_t blocks = 0;
    int boxes = 0;                   // in the parallel runs
    std::vector<double> single;      // seconds of one box alone, per run
    std::vector<double> parallel;    // seconds until every box is done, per run
    std::vector<double> slowestBox;  // per run: the slowest box's own time
    std::vector<double> fastestBox;
};

// `boxes` controllers, a 256 KiB image each, in-process boxes; `runs` runs of
// one box alone and of all at once, alternating.
ParallelFigures MeasureParallel(bool paced, int boxes, int runs);
// One table for the paced and the unpaced figures.
void PrintParallel(const ParallelFigures& paced, const ParallelFigures& unpaced);

}  // namespace bench
