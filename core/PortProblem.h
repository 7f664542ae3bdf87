// What is wrong with a port, in words an operator can act on: why a serial
// device did not open, and an adapter that slows every block.
#pragma once

#include <string>

#include "serial/SerialPort.h"

// Words for an open of the device at `devicePath` that ended in `result`:
// "no such device", "in use by another program" (naming the programs that
// hold it where the system tells), no permission with what to do about it;
// for a device that opened but failed a setting, the window's box
// (OpenFailureBox). `reason`, the port layer's own words where it had them
// (a network port's), goes before all that.
std::string OpenFailureText(PortOpenResult result, const std::string& devicePath,
                            const std::string& reason = {});

// The warning for an adapter whose latency timer is `ms` (above
// kSlowLatencyTimerMs), with how to lower it: "/dev/ttyUSB0: the adapter's
// latency timer is 16 ms, which slows every block; to lower it: ...".
std::string SlowAdapterText(const std::string& portName, unsigned ms);
