// The station on three paced boxes, each with a quick operator who swaps the
// cartridge once the loader is done with it: cartridges per hour per box
// against what the line and the swap allow.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace bench {

struct StationFigures {
    std::string error;
    uint32_t blocks = 0;
    int boxes = 0;
    int cartridges = 0;  // --count
    double seconds = 0;  // the whole run
    double cpuSeconds = 0;  // of the loader, in the run
    std::string loadBefore;  // /proc/loadavg's three figures
    std::string loadAfter;
    // Per port: when each good cartridge was reported (seconds from the first
    // report of the run) and its write time.
    std::map<std::string, std::vector<double>> doneAt;
    std::map<std::string, std::vector<double>> writeSeconds;
};

// cartloader-cli station with `boxes` paced simulated boxes in it, until
// `cartridges` good ones.
StationFigures MeasureStation(int boxes, int cartridges);
void PrintStation(const StationFigures& figures);

}  // namespace bench
