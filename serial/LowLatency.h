// The driver's low-latency mode of a serial device: USB-serial adapters hold
// every short read back by their latency timer (16 ms on FTDI chips) unless
// asked not to, and the loader waits for a 2-byte reply after every frame.
#pragma once

// Asks the driver of the tty `fd` to pass received bytes on at once. True
// when it changed the setting, which RestoreLatency undoes; false when the
// setting was on already or the device refuses (a pseudo-terminal has no
// such setting).
bool RequestLowLatency(int fd);

// Switches the low-latency mode of `fd` off again (after a true
// RequestLowLatency); failures are ignored.
void RestoreLatency(int fd);

// The driver's low-latency mode of `fd`: 1 on, 0 off, -1 unknown (refused).
int LowLatencyState(int fd);
