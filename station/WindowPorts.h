// Which ports the station window checks as it opens, and which it remembers
// for its next start: one rule for the Qt and the Win32 window.
#pragma once

#include <string>
#include <vector>

#include "station/StationRun.h"

// As the window opens: the ports its command line names, or else those it
// remembered; none when a search (--port auto, --port all) is to check the
// ports where boxes answer.
std::vector<std::string> PortsCheckedAtOpen(const std::vector<std::string>& given, bool search,
                                            const std::vector<std::string>& remembered);

// Once a run has started: the ports that were checked for it, also when
// simulated boxes stand in for them. The simulated boxes' own lines are new
// every run and never kept; a run that did not start changes nothing.
std::vector<std::string> PortsToRemember(const RunSetup& setup);
