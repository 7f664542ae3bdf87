// The parts of the program's texts that name this platform's ports.
#pragma once

// Follows "bad value 'X' for --port": the names that are taken.
const char* PortNameHint();
// The help of --port.
const char* PortOptionHelp();
// The help of the ports command, up to its options.
const char* PortsHelp();
