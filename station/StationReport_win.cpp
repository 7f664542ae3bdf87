/*
 * Appends one line to the report and reports success only once it is written whole and flushed; an
 * empty line adds nothing but still creates a missing file.
 */
#include <windows.h>

#include <system_error>

#include "station/StationReport.h"
#include "text/WideText.h"

bool AppendReportLine(const std::string& path, const std::string& line, std::string& error) {
    const std::wstring wide = WidePath(path);
    // Append access alone puts the text at the file's end; others may read the file meanwhile, but
    // not open it for writing.
    const HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (wide.empty() || file == INVALID_HANDLE_VALUE) {
        error = std::system_category().message(static_cast<int>(GetLastError()));
        return false;
    }
    const std::string text = line.empty() ? std::string() : line + "\n";
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size() && FlushFileBuffers(file);
    if (!ok) error = std::system_category().message(static_cast<int>(GetLastError()));
    CloseHandle(file);
    return ok;
}
