// Keeps the PC from going to sleep while a transfer or a station runs: a
// cartridge half written when the system suspends is a cartridge lost.
// Windows: SetThreadExecutionState on the thread that holds the guard. Linux:
// a logind sleep inhibitor over the system bus where there is one (through
// libsystemd when it is installed), nothing otherwise.
#pragma once

class CKeepAwake {
public:
    // `why` is what the system shows as the reason ("writing a cartridge").
    explicit CKeepAwake(const char* why);
    ~CKeepAwake();
    CKeepAwake(const CKeepAwake&) = delete;
    CKeepAwake& operator=(const CKeepAwake&) = delete;

private:
    int m_lock = -1;  // Linux: the inhibitor's descriptor; closing it ends the lock
};
