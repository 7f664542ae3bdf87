// Why a serial device does not open, in words an operator can act on.
#pragma once

#include <string>

// Looks at the device at `devicePath` again after an open failed: "no such
// device", "in use by another program" (naming the programs that hold it when
// the system tells), or no permission with what to do about it. Empty when
// no cause can be found.
std::string WhyPortCannotOpen(const std::string& devicePath);
