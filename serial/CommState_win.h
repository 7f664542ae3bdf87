// The line settings and timeouts that CSerialPort::Open gives a COM port.
#pragma once

#include <windows.h>

#include <cstdint>

// Changes exactly the members that the loader sets, leaving every other one
// as the port reported it: raw bytes at `baudRate` with `dataBits`, parity
// "NONE"/"ODD"/"EVEN" and stop bits "1"/"2" (any other text keeps the port's
// value), no CTS, RTS or XON/XOFF flow control.
void ApplyLineSettings(DCB* dcb, uint32_t baudRate, uint8_t dataBits, const char* parity,
                       const char* stopBits);

// A read returns at once with what is queued, or waits at most 400 ms for
// something; a write of n bytes gives up after 50 * n + 400 ms.
COMMTIMEOUTS PortTimeouts();
