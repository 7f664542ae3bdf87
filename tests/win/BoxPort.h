// The COM ports that the wine driver (tests/wine) sets up for these tests:
// each a simulated box (cartbox-sim) on a pseudo-terminal.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>

#include "serial/SerialPort.h"

// The port named by environment variable `variable`, or "" (the test then
// fails with a note on how to run it).
std::string BoxPort(const char* variable);

// The Win32 handle behind an open port.
HANDLE Win32Handle(PortHandle port);

// Waits until at least `count` bytes are queued on `port`; false after `timeout`.
bool WaitQueued(PortHandle port, DWORD count,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
