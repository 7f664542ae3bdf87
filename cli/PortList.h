// The serial devices of this machine.
#pragma once

#include <string>
#include <vector>

struct SerialDevice {
    std::string path;                      // e.g. /dev/ttyUSB0
    std::vector<std::string> stableNames;  // its names under /dev/serial/by-id
};

// The serial devices present, sorted by path. Built-in ports that the kernel
// only reserves (no hardware behind them) are left out.
std::vector<SerialDevice> ListSerialDevices();
