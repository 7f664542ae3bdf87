#include "serial/CommState_win.h"

#include <cstring>

#include "serial/PortState.h"

namespace {

bool Is(const char* text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

}  // namespace

void ApplyLineSettings(DCB* dcb, uint32_t baudRate, uint8_t dataBits, const char* parity,
                       const char* stopBits) {
    dcb->fBinary = TRUE;
    dcb->fParity = TRUE;  // with no parity bit there is nothing to check
    if (Is(parity, "NONE")) {
        dcb->Parity = NOPARITY;
    } else if (Is(parity, "ODD")) {
        dcb->Parity = ODDPARITY;
    } else if (Is(parity, "EVEN")) {
        dcb->Parity = EVENPARITY;
    }
    if (Is(stopBits, "1")) {
        dcb->StopBits = ONESTOPBIT;
    } else if (Is(stopBits, "2")) {
        dcb->StopBits = TWOSTOPBITS;
    }
    dcb->ByteSize = dataBits;
    dcb->BaudRate = baudRate;
    dcb->fOutxCtsFlow = FALSE;
    dcb->fRtsControl = RTS_CONTROL_ENABLE;  // raised while open, never flow control
    dcb->fOutX = FALSE;
    dcb->fInX = FALSE;
    dcb->XonChar = 0x11;
    dcb->XoffChar = 0x13;
    dcb->XonLim = 50;
    dcb->XoffLim = 50;
    // Windows keeps a port's settings until it restarts, so whatever the
    // program before us left must not hold the bytes up: no DSR flow control
    // or sensitivity, DTR raised like RTS, output that goes on after an XOFF
    // (were XON/XOFF ever on), no call that fails after a line error until
    // the error is cleared, and no byte dropped (NUL) or replaced (parity
    // errors).
    dcb->fOutxDsrFlow = FALSE;
    dcb->fDsrSensitivity = FALSE;
    dcb->fDtrControl = DTR_CONTROL_ENABLE;
    dcb->fTXContinueOnXoff = TRUE;
    dcb->fAbortOnError = FALSE;
    dcb->fNull = FALSE;
    dcb->fErrorChar = FALSE;
}

COMMTIMEOUTS PortTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = READ_WAIT_MS;
    timeouts.WriteTotalTimeoutMultiplier = WRITE_MS_PER_BYTE;
    timeouts.WriteTotalTimeoutConstant = WRITE_MS_CONSTANT;
    return timeouts;
}
