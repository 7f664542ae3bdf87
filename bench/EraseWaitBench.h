// The CPU that one controller's download uses while the box erases the
// cartridge, the longest wait of a transfer.
#pragma once

#include <cstdint>
#include <string>

#include "bench/BenchUtil.h"

namespace bench {

struct EraseWaitFigures {
    std::string error;
    uint32_t eraseMs = 0;
    double waitSeconds = 0;  // from "正在擦除卡盒！" until "擦除卡盒结束！"
    CpuTime cpu;             // of this process over that wait
};
// Against a cartbox-sim process whose erase takes `eraseMs`.
EraseWaitFigures MeasureEraseWait(uint32_t eraseMs);
void PrintEraseWait(const EraseWaitFigures& figures);

}  // namespace bench
