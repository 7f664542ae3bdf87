/*
 * Splits the process's UTF-16 command line and turns each argument into UTF-8, or returns `argv`
 * as given when the split fails.
 */
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "cli/Arguments.h"
#include "text/WideText.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    // The array and its strings are one block, so this single call frees them, after the last
    // conversion.
    LocalFree(wide);
    return arguments;
}
