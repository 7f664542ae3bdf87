#include "cli/PortProblem.h"

// The COM port's own message box names the failure on Windows.
std::string WhyPortCannotOpen(const std::string&) {
    return {};
}
