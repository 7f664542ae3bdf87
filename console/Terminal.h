// What the program needs to know about its terminal, and how its text
// reaches it.
#pragma once

#include <cstdio>
#include <string_view>

// Sets the standard streams up so that what the program writes leaves as it
// is: UTF-8 bytes with LF line ends. Call first in main.
void PrepareStandardStreams();
// Writes UTF-8 `text` to `stream` (stdout or stderr). Redirected, the bytes go
// out unchanged; a console shows them as the characters they are.
void WriteText(std::FILE* stream, std::string_view text);

// True when standard error goes to a terminal (so a progress line can show).
bool StderrIsTerminal();
// The width of that terminal in columns (80 when it cannot be told).
int StderrColumns();

// While it lives, a click into the console window does not start a selection
// (Windows' QuickEdit), which would hold every line the program writes, and
// with them the transfers, until the operator presses a key. The console's
// mode comes back as it was. Nothing happens without a console.
class CQuickEditOff {
public:
    CQuickEditOff();
    ~CQuickEditOff();
    CQuickEditOff(const CQuickEditOff&) = delete;
    CQuickEditOff& operator=(const CQuickEditOff&) = delete;

private:
    [[maybe_unused]] unsigned long m_oldMode = 0;  // Windows only
    [[maybe_unused]] bool m_changed = false;
};
