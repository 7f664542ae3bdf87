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

// The device as `cartloader-cli ports` and the window's port menu show it:
// its path, its other names, the latency timer where known, and a mark on a
// port that searches leave alone: "/dev/ttyUSB0  usb-FTDI_...-port0  (latency
// timer 16 ms)", "/dev/rfcomm0  (Bluetooth, not searched)".
std::string DeviceLine(const SerialDevice& device);

// The device as a port button's menu shows it: the name the button would
// show, then its other names without their folder, and the same marks:
// "ttyUSB0  usb-FTDI_FT232R_A1-if00-port0", "COM5  USB Serial Port (COM5)".
std::string MenuLine(const SerialDevice& device);
// The same names without the marks.
std::string MenuNames(const SerialDevice& device);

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
// The warning for an adapter whose timer is `ms`, with how to lower it:
// "/dev/ttyUSB0: the adapter's latency timer is 16 ms, which slows every
// block; to lower it: ...".
std::string SlowAdapterText(const std::string& portName, unsigned ms);

// True when the device that the port name opens (DevicePathFor) is there.
bool PortPresent(const std::string& portName);
