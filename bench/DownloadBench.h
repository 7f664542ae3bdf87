// The cost per block of one controller's download, against the reference
// loop that does nothing but the frames and replies on the same kind of line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"

namespace bench {

struct SpeedFigures {
    std::string error;  // empty when every run succeeded
    uint32_t blocks = 0;
    std::vector<double> ours, reference;        // seconds per run
    std::vector<double> oursCpu, referenceCpu;  // CPU seconds of the process per run
};
// 4 MiB over an unpaced in-process box, `runs` times each, alternating.
SpeedFigures MeasureSpeed(int runs);
void PrintSpeed(const SpeedFigures& figures);

}  // namespace bench
