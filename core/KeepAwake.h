// Keeps the PC from going to sleep while a transfer or a station runs: a
// cartridge half written when the system suspends is a cartridge lost.
// Windows: SetThreadExecutionState on the thread that holds the guard. Linux:
// a logind sleep inhibitor over the system bus where there is one (through
// libsystemd when it is installed), nothing otherwise. The bus is asked on a
// thread of the guard's own: a stalled bus never holds up the transfer's
// first frame or its end.
#pragma once

#include <memory>

struct CSleepLock;

class CKeepAwake {
public:
    // `why` is what the system shows as the reason ("writing a cartridge").
    explicit CKeepAwake(const char* why);
    ~CKeepAwake();
    CKeepAwake(const CKeepAwake&) = delete;
    CKeepAwake& operator=(const CKeepAwake&) = delete;

private:
    std::shared_ptr<CSleepLock> m_lock;  // Linux: the inhibitor, once the bus has given it
};
