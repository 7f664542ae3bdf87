// The window program's own command line on a platform whose entry point does
// not hand it over (Windows' wWinMain).
#pragma once

#include <string>
#include <vector>

#include "app/WindowOptions.h"

// The arguments of this process's command line, the program's own name first,
// in UTF-8 (wWinMain's programs: the UTF-16 command line read again).
std::vector<std::string> CommandLineArguments();
// Text for a program that usually has no console: on its standard output (or
// error) when it has one, otherwise in a message box titled `title`.
void TellUser(const std::string& text, bool error, const wchar_t* title);

// The options of this process's command line and environment.
WindowOptions ReadWindowOptions();

// Prints the help or the version, or says what is wrong with the command
// line; the exit status then (0, or 2 for a bad one). -1 when the window is to
// run.
int AnswerWindowOptions(const WindowOptions& options);
