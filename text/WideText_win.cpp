/*
 * Converts text between UTF-8 and UTF-16 for Win32 calls and lengthens paths past the usual limit.
 * Both converters ask for the length first and then fill a string of that size; WidePath builds on
 * WideFromUtf8.
 */
#include <windows.h>

#include "text/WideText.h"

std::wstring WideFromUtf8(std::string_view utf8) {
    if (utf8.empty()) return {};
    const auto size = static_cast<int>(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    // An explicit input size means that no terminator is counted or written, so wide holds just
    // the text.
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const auto size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    // Flags of 0 let an unpaired surrogate through as U+FFFD instead of failing.
    if (length <= 0) return {};
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring WidePath(std::string_view utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    if (wide.size() < kLongPathChars || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) {
        return wide;
    }
    // "\\?\" turns off the system's own parsing: the path must be whole and
    // use backslashes, which GetFullPathNameW sees to.
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    size = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    // On success the count leaves out the terminator, so it is below full.size(). A larger one
    // means that the path grew between the calls, as after a change of the current directory.
    if (size == 0 || size >= full.size()) return wide;
    full.resize(size);
    // A share loses its two leading backslashes: \\srv\a becomes \\?\UNC\srv\a.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
