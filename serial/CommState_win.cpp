#include "serial/CommState_win.h"

#include "serial/PortState.h"

void ApplyLineSettings(DCB* dcb, const LineSettings& line) {
    dcb->fBinary = TRUE;
    dcb->fParity = TRUE;  // with no parity bit there is nothing to check
    switch (line.parity) {
        case Parity::None:
            dcb->Parity = NOPARITY;
            break;
        case Parity::Odd:
            dcb->Parity = ODDPARITY;
            break;
        case Parity::Even:
            dcb->Parity = EVENPARITY;
            break;
        default:
            break;  // none of ours: as the port had it
    }
    switch (line.stopBits) {
        case StopBits::One:
            dcb->StopBits = ONESTOPBIT;
            break;
        case StopBits::Two:
            dcb->StopBits = TWOSTOPBITS;
            break;
        default:
            break;  // none of ours: as the port had it
    }
    dcb->ByteSize = line.dataBits;
    dcb->BaudRate = line.baudRate;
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
