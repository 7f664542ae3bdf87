// The words of the ports: what a search tried, for an error line.
#pragma once

#include <string>
#include <vector>

#include "protocol/PortDiscovery.h"
#include "serial/SerialPort.h"

// "/dev/ttyS0 (no answer), /dev/ttyUSB0 (in use by another program)": what
// was tried, for an error line.
std::string TriedText(const std::vector<PortAnswer>& answers);
