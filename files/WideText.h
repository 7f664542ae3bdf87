// UTF-8, as the loader keeps all text, to and from UTF-16, as Win32's W
// functions take it. The one place where the two meet.
#pragma once

#include <string>
#include <string_view>

// Empty for text that is not valid UTF-8, so such a path opens nothing.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
