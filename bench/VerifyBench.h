// The read-back of --verify against the download it checks, on a box paced at
// the line rate of 115200 baud with a 32 Mbit cartridge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct VerifyRow {
    uint64_t imageBytes = 0;
    double download = 0;  // seconds of the download alone
    double verify = 0;    // seconds of the read-back that follows it
};

struct VerifyFigures {
    std::string error;
    std::vector<VerifyRow> rows;
};

// A 64 KiB and a 1 MiB image, each downloaded and then verified.
VerifyFigures MeasureVerify();
void PrintVerify(const VerifyFigures& figures);

}  // namespace bench
