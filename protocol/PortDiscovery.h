// Finding the downloader boxes: every serial device is asked at once whether
// a box is there (80 00, answered by A0 within 500 ms). Used by --port auto
// and --port all.
#pragma once

#include <string>
#include <vector>

#include "serial/PortList.h"
#include "serial/SerialPort.h"

struct PortAnswer {
    std::string port{};     // the device as it was asked
    bool answered = false;  // a box answered 80 00 with A0
    // When not: how the open ended, with the port's own words for a failure
    // where it had them (a network port's), and once open, the receive's
    // result (IO_OK: something other than a box answered).
    PortOpenResult opened = PortOpenResult::Opened;
    std::string reason{};
    IoResult reply = IO_OK;
};

// The serial devices present, sorted: those of this machine (as
// `cartloader-cli ports` lists them), or, when $CARTLOADER_SERIAL_DIR names a
// folder, the entries of that folder instead (links to devices; the tests
// point it at their pseudo-terminals). What a port button's menu lists.
std::vector<SerialDevice> PresentPorts();
// The devices a discovery asks: the present ones but Bluetooth ports and the
// serial console, which a box is never on.
std::vector<std::string> DiscoveryCandidates();
// The paths of `devices` that a search asks.
std::vector<std::string> SearchablePorts(const std::vector<SerialDevice>& devices);

// Asks every one of `ports` at the same time: opens it, sends 80 00 and waits
// up to 500 ms for the answer, then closes it again. One answer per port, in
// the order given.
std::vector<PortAnswer> AskPorts(const std::vector<std::string>& ports);

// The ports of `answers` where a box answered.
std::vector<std::string> AnsweringPorts(const std::vector<PortAnswer>& answers);
