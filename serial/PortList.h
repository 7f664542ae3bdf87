// The serial devices of this machine.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SerialDevice {
    std::string path;  // e.g. /dev/ttyUSB0, or COM3
    // Its other names: the links under /dev/serial/by-id, or the device
    // manager's friendly name ("USB Serial Port (COM3)").
    std::vector<std::string> stableNames;
    // A Bluetooth serial port (Linux rfcomm, Windows BTHENUM): opening it may
    // wait for seconds while the system looks for the other end.
    bool bluetooth = false;
    // The machine's active serial console: what is sent there reaches a
    // login prompt or the kernel's messages.
    bool console = false;
    // The adapter's latency timer (FTDI), in milliseconds, where the system
    // shows one.
    std::optional<unsigned> latencyTimerMs;

    // A search for boxes leaves it alone (it is still listed).
    bool LeftOutOfSearches() const { return bluetooth || console; }
};

// The serial devices present, sorted by path (COM ports by number). Built-in
// ports that the kernel only reserves (no hardware behind them) are left out.
std::vector<SerialDevice> ListSerialDevices();

// Where the Linux listing looks: the device folder and the sysfs root. The
// tests point them at a stand-in tree.
struct DeviceTree {
    std::string dev = "/dev";
    std::string sys = "/sys";
};
std::vector<SerialDevice> ListSerialDevices(const DeviceTree& tree);

// The latency timer of the adapter behind `portName`, where the system shows
// one (an FTDI adapter's).
std::optional<unsigned> AdapterLatencyTimer(const std::string& portName);
// A latency timer above this many milliseconds is worth a warning: each
// block's answer waits for it.
inline constexpr unsigned kSlowLatencyTimerMs = 2;

// True when the device that the port name opens (DevicePathFor) is there.
bool PortPresent(const std::string& portName);
