// Heap allocations of one controller's download, counted in this process
// while the box runs as a cartbox-sim process of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct AllocTransfer {
    uint32_t blocks = 0;
    uint64_t whole = 0;      // from "下载" until the controller is idle again
    uint64_t dataPhase = 0;  // from "擦除卡盒结束！" until the bar shows 100
    int progressUpdates = 0;
};
struct AllocFigures {
    std::string error;
    std::vector<AllocTransfer> transfers;  // 1, 4096 and 8192 blocks
};
// Against a cartbox-sim process, so that every allocation counted is ours.
AllocFigures MeasureAllocations();
void PrintAllocations(const AllocFigures& figures);

}  // namespace bench
