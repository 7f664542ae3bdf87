// The cost per block of one controller's download, in this process and as
// cartloader-cli, against the reference loop that does nothing but the frames
// and replies on the same kind of line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"

namespace bench {

struct SpeedFigures {
    std::string error;  // empty when every run succeeded
    uint32_t blocks = 0;
    std::vector<double> ours, cli, reference;           // seconds per run
    std::vector<double> oursCpu, cliCpu, referenceCpu;  // CPU seconds per run
};
// 4 MiB over an unpaced in-process box, `runs` times each, in turn: the
// reference loop, the controller in this process, cartloader-cli.
SpeedFigures MeasureSpeed(int runs);
void PrintSpeed(const SpeedFigures& figures);

}  // namespace bench
