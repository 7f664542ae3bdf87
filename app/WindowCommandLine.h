// The window program's own command line on a platform whose entry point does
// not hand it over (Windows' wWinMain).
#pragma once

#include "app/WindowOptions.h"

// The options of this process's command line and environment.
WindowOptions ReadWindowOptions();

// Prints the help or the version, or says what is wrong with the command
// line; the exit status then (0, or 2 for a bad one). -1 when the window is to
// run.
int AnswerWindowOptions(const WindowOptions& options);
