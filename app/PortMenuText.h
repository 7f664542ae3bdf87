// How the loader window's port menu shows a device: the names the port
// button would show, then its marks in the window's own words.
#pragma once

#include <string>

#include "serial/PortList.h"

// "ttyUSB0  usb-FTDI_FT232R_A1-if00-port0  （延迟计时器16毫秒）",
// "rfcomm0  （蓝牙，不查找）".
std::string PortMenuText(const SerialDevice& device);
