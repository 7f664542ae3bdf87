// What the program needs to know about its terminal.
#pragma once

// True when standard error goes to a terminal (so a progress line can show).
bool StderrIsTerminal();
// The width of that terminal in columns (80 when it cannot be told).
int StderrColumns();
