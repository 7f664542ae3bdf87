// In the registry, HKCU\Software\cartloader: the string value "station
// language" ("zh_CN" or "en") and the binary value "station place" (the
// window's WINDOWPLACEMENT).
#include <windows.h>

#include <string>

#include "platform/StationMemory.h"
#include "text/WideText.h"

namespace {

constexpr const wchar_t* kKey = L"Software\\cartloader";

// The value's bytes, or empty when it is not there or not of `type`.
std::string ReadValue(const wchar_t* name, DWORD type) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // The buffer is also the limit: a value longer than 1024 bytes makes the read fail, and it
    // then counts as not there.
    std::string bytes(1024, '\0');
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD found = 0;
    const LONG read = RegQueryValueExW(key, name, nullptr, &found, reinterpret_cast<BYTE*>(bytes.data()), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || found != type) return {};
    // Cut to the bytes stored; for a string value they take in the closing NUL that was written
    // with it.
    bytes.resize(size);
    return bytes;
}

// A key or value that cannot be written is passed over in silence: the next start then finds the
// older value or none.
void WriteValue(const wchar_t* name, DWORD type, const void* bytes, size_t size) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(bytes), static_cast<DWORD>(size));
    RegCloseKey(key);
}

}  // namespace

std::optional<Language> LoadLanguageChoice() {
    const std::string bytes = ReadValue(L"station language", REG_SZ);
    // Whole wide characters only: the 6 bytes of a stored "en" give three, and the closing NUL is
    // taken off below.
    std::wstring name(bytes.size() / sizeof(wchar_t), L'\0');
    bytes.copy(reinterpret_cast<char*>(name.data()), name.size() * sizeof(wchar_t));
    while (!name.empty() && name.back() == L'\0') name.pop_back();
    return ParseLanguage(Utf8FromWide(name));
}

void RememberLanguageChoice(Language language) {
    const std::wstring name = WideFromUtf8(std::string(LanguageCode(language)));
    // The size is in bytes and counts the closing NUL: "zh_CN" is (5 + 1) * 2 = 12.
    WriteValue(L"station language", REG_SZ, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
}

std::string LoadStationPlace() {
    return ReadValue(L"station place", REG_BINARY);
}

void RememberStationPlace(const std::string& place) {
    WriteValue(L"station place", REG_BINARY, place.data(), place.size());
}
