// UTF-8, as the loader keeps all text, to and from UTF-16, as Win32's W
// functions take it. The one place where the two meet.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Empty for text that is not valid UTF-8, so such a path opens nothing.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// A path for Win32's file calls (Windows only): as WideFromUtf8 gives it
// while it is short; from kLongPathChars characters on, made absolute and
// given the "\\?\" prefix ("\\?\UNC\" for a share), which lifts the
// MAX_PATH limit whether or not the system allows long paths by itself.
inline constexpr size_t kLongPathChars = 248;
std::wstring WidePath(std::string_view utf8);
