// The parts of the program's texts that name this platform's ports.
#pragma once

// Follows "bad value 'X' for --port": the names that are taken.
const char* PortNameHint();
// The description of --port.
const char* PortOptionHelp();
// What the ports command does, in a paragraph.
const char* PortsHelp();
