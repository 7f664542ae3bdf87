// The parts of the program's texts that name this platform's ports, in the
// operator's language.
#pragma once

#include <string>

// Follows "bad value 'X' for --port": the names that are taken.
std::string PortNameHint();
// The description of --port.
std::string PortOptionHelp();
// What the ports command does, in a paragraph.
std::string PortsHelp();
