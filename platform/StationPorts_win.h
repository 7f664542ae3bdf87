// The station window's ports: a list view with a check box on each row, one
// row per port. The ports present as the system names them ("COM5  USB
// Serial Port (COM5)"), then the ports named elsewhere (remembered, given on
// the command line, found by a search, typed in) that are not there now: a
// box that is not plugged in yet is opened once it is. A port on the network
// ("rfc2217://bench3:4001") is listed by its name alone.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "serial/PortList.h"

class CStationPorts {
public:
    // `list` is a report-style list view without column headers.
    void Attach(HWND list);

    // Lists `present` and then those of `checked` not among them; checks the
    // rows of `checked`.
    void Fill(const std::vector<SerialDevice>& present, const std::vector<std::string>& checked);
    // Checks the rows of `ports`, adding those not listed.
    void Check(const std::vector<std::string>& ports);
    // The checked ports, top to bottom, as they are opened ("COM5").
    std::vector<std::string> Checked() const;
    // The one column as wide as the list.
    void FitColumn();

private:
    int RowOf(const std::string& port) const;
    void AddRow(const std::string& port, const std::string& line);

    HWND m_list = nullptr;
    std::vector<std::string> m_ports;  // row i's port
};
