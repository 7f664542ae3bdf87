// Why a serial device did not open, in words an operator can act on.
#pragma once

#include <string>

#include "serial/SerialPort.h"

// Words for an open of the device at `devicePath` that failed with `failure`:
// "no such device", "in use by another program" (naming the programs that
// hold it where the system tells), no permission with what to do about it;
// for a device that opened but failed a setting, the port layer's box.
// `reason`, the port layer's own words where it had them (a network port's),
// goes before all that.
std::string OpenFailureText(PortOpenFailure failure, const std::string& devicePath, const std::string& reason = {});
