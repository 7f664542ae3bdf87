// The window program's command line on Windows: UTF-16 arguments and
// environment, and an answer (help, version, a bad option) for a program
// that usually has no console: on the standard output when it has one,
// otherwise in a message box.
#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include <map>
#include <string>
#include <vector>

#include "Version.h"
#include "app/WindowCommandLine.h"
#include "text/WideText.h"

std::vector<std::string> CommandLineArguments() {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

void TellUser(const std::string& text, bool error, const wchar_t* title) {
    const HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE &&
        WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        return;
    }
    MessageBoxW(nullptr, WideFromUtf8(text).c_str(), title, MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

WindowOptions ReadWindowOptions() {
    std::map<std::string, std::string> values;  // keeps the texts handed out
    std::vector<std::string> arguments = CommandLineArguments();
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program's own name
    return ParseWindowOptions(arguments, [&values](const char* name) -> const char* {
        const std::wstring wideName = WideFromUtf8(name);
        const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
        if (size == 0) return nullptr;
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(wideName.c_str(), value.data(), size));
        return (values[name] = Utf8FromWide(value)).c_str();
    });
}

int AnswerWindowOptions(const WindowOptions& options) {
    std::string error = options.error;
    if (error.empty() && !options.rest.empty()) error = "unknown argument: " + options.rest.front();
    if (!error.empty()) {
        TellUser("cartloader: " + error + " (see cartloader --help)\n", true, L"cartloader");
        return 2;
    }
    if (options.help) {
        TellUser(kWindowHelp, false, L"cartloader");
        return 0;
    }
    if (options.version) {
        TellUser(std::string("cartloader ") + CARTLOADER_VERSION + "\n", false, L"cartloader");
        return 0;
    }
    return -1;
}
