// The serial devices of this machine.
#pragma once

#include <string>
#include <vector>

struct SerialDevice {
    std::string path;  // e.g. /dev/ttyUSB0, or COM3
    // Its other names: the links under /dev/serial/by-id, or the device
    // manager's friendly name ("USB Serial Port (COM3)").
    std::vector<std::string> stableNames;
};

// The serial devices present, sorted by path (COM ports by number). Built-in
// ports that the kernel only reserves (no hardware behind them) are left out.
std::vector<SerialDevice> ListSerialDevices();

// True when the device that the port name opens (DevicePathFor) is there.
bool PortPresent(const std::string& portName);
