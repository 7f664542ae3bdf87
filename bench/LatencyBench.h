// What a USB-serial adapter's latency timer costs each block: the download
// against a box paced at 115200 baud whose every reply is held back by the
// latency, with 0, 1 and 16 ms (FTDI's default).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct LatencyRun {
    uint32_t latencyMs = 0;
    double msPerBlock = 0;  // from "擦除卡盒结束！" to "下载文件完毕！", per block
};

struct LatencyFigures {
    std::string error;
    uint32_t blocks = 0;
    std::vector<LatencyRun> runs;
};

LatencyFigures MeasureLatency(const std::vector<uint32_t>& latenciesMs, uint32_t blocks);
void PrintLatency(const LatencyFigures& figures);

}  // namespace bench
