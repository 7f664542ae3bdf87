/*
 * Picks the ports to check at opening, a search overriding both lists, and takes those to remember
 * from the set-up.
 */
#include "station/WindowPorts.h"

std::vector<std::string> PortsCheckedAtOpen(const std::vector<std::string>& given, bool search,
                                            const std::vector<std::string>& remembered) {
    if (search) return {};
    return given.empty() ? remembered : given;
}

std::vector<std::string> PortsToRemember(const RunSetup& setup) {
    return setup.ports;
}
