/*
 * Formats a serial device as one line of text: its path, its other names, then the bracketed notes
 * that apply.
 */
#include "serial/PortList.h"

std::string DeviceLine(const SerialDevice& device) {
    std::string line = device.path;
    for (const std::string& name : device.stableNames) line += "  " + name;
    // Tests presence, not value: a timer of 0 is still shown.
    if (device.latencyTimerMs) {
        line += "  (latency timer " + std::to_string(*device.latencyTimerMs) + " ms)";
    }
    if (device.bluetooth) line += "  (Bluetooth, not searched)";
    if (device.console) line += "  (console, not searched)";
    return line;
}
