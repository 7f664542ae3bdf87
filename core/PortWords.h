// What the front ends say about ports: the window's box for a port that did
// not open, a serial device as the lists and menus show it, and what a search
// for boxes tried.
#pragma once

#include <string>
#include <vector>

#include "protocol/PortDiscovery.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"

// The box the window shows first when an open ends in `result` (empty for
// Opened): "设置串口部分，串口打开失败" when the device did not open, "GetCommState
// Failed" when its settings could not be read, "串口已打开，设置失败" when it
// refused them.
const char* OpenFailureBox(PortOpenResult result);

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

// "/dev/ttyS0 (no answer), /dev/ttyUSB0 (in use by another program)": what a
// search tried, for an error line.
std::string TriedText(const std::vector<PortAnswer>& answers);
