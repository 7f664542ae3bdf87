// The port each button was last pointed at from its menu, kept per user
// (Linux: the window's settings file; Windows: HKCU\Software\cartloader), so
// that the next start opens it.
#pragma once

#include <string>
#include <vector>

#include "app/WindowOptions.h"

RememberedPorts LoadRememberedPorts();
// Button IDC_COM1 or IDC_COM2 opens `name` from now on.
void RememberPort(int button, const std::string& name);

// The ports the station window had checked when it last started a run.
std::vector<std::string> LoadStationPorts();
void RememberStationPorts(const std::vector<std::string>& ports);
