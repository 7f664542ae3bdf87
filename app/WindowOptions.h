// The window program's command line: which port each of the two radio
// buttons opens, --help and --version. The same on every platform; what a
// port name may be is the serial layer's (NormalisePortName).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct WindowOptions {
    bool help = false;
    bool version = false;
    // What "COM1" and "COM2" open: the template's names unless mapped.
    std::string com1 = "COM1";
    std::string com2 = "COM2";
    // Set by an option or the environment: what the user remembered for that
    // button does not replace it.
    bool com1Given = false;
    bool com2Given = false;
    // Arguments that are not ours (left to the toolkit, or refused).
    std::vector<std::string> rest;
    // Set when the command line cannot be used: one line that says why.
    std::string error;
};

// Reads `args` (without the program's name): --com1 PORT, --com2 PORT (also
// --com1=PORT), --help, --version. A button that no option maps takes
// $CARTLOADER_COM1 / $CARTLOADER_COM2 through `environment` (which returns
// null for a variable that is not set).
WindowOptions ParseWindowOptions(const std::vector<std::string>& args,
                                 const std::function<const char*(const char*)>& environment);

// The ports the user chose from a button's menu last time (empty: none), as
// the window keeps them per user.
struct RememberedPorts {
    std::string com1;
    std::string com2;
};
// Each button that no option or variable maps takes the remembered port, if
// it is one that the serial layer can open.
void ApplyRememberedPorts(WindowOptions& options, const RememberedPorts& remembered);

// What a radio button shows for the port it opens: the name without the
// device folder ("/dev/ttyUSB0" shows "ttyUSB0", "\\.\COM12" shows "COM12").
std::string PortCaption(const std::string& portName);

// The window program's --help.
extern const char* const kWindowHelp;
