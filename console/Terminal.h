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
