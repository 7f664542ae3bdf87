// Why a COM port does not open, in words: it is missing, another program
// holds it (Windows lets one program at a time open a port), or the system's
// own words for any other reason. And where Windows lets an adapter's latency
// timer be lowered.
#include <windows.h>

#include <string>

#include "core/PortProblem.h"
#include "core/PortWords.h"
#include "text/WideText.h"
#include "words/PortTexts.h"

namespace {

std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(error);
    return Utf8FromWide(message);
}

// The system's own words for an open that failed for a reason of its own.
std::string SystemReason(const std::string& devicePath) {
    const HANDLE handle =
        CreateFileW(WideFromUtf8(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return std::string(Say(PortText::CannotBeOpened));
    }
    return SystemMessage(GetLastError());
}

}  // namespace

std::string OpenFailureText(PortOpenResult result, const std::string& devicePath,
                            const std::string& reason) {
    if (!reason.empty()) return reason;
    switch (result) {
        case PortOpenResult::NoSuchPort:
            return std::string(Say(PortText::NoSuchPort));
        case PortOpenResult::InUse:
            // Windows answers "access denied" for a port that another program
            // has open; a port the user may not open says the same.
            return std::string(Say(PortText::InUseOrDenied));
        case PortOpenResult::NotOpened:
            return SystemReason(devicePath);
        default:
            return OpenFailureBox(result);
    }
}

std::string SlowAdapterText(const std::string& portName, unsigned ms) {
    return Say(PortText::SlowAdapterWindows, portName, ms);
}
