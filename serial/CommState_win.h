// The line settings and timeouts that CSerialPort::Open gives a COM port.
#pragma once

#include <windows.h>

#include <cstdint>

#include "serial/SerialPort.h"

// Raw bytes as `line` says (a parity or stop bits outside the enumerations
// keeps the port's value), and every member that changes how bytes flow in a
// known state whatever the port reported: no CTS, DSR, DTR/RTS-handshake or
// XON/XOFF flow control, DTR and RTS raised, no abort on error, no NUL
// stripping or error character. The characters (ErrorChar, EofChar, EvtChar)
// stay as reported: with those switches off and binary mode on, none of them
// touches a byte.
void ApplyLineSettings(DCB* dcb, const LineSettings& line);

// A read returns at once with what is queued, or waits at most 400 ms for
// something; a write of n bytes gives up after 50 * n + 400 ms.
COMMTIMEOUTS PortTimeouts();
