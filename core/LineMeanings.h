// The loader's lines in English: what each line of the log means, for an
// operator who does not read Chinese, and for each line that says why
// something failed a token that names it whatever the language. The Chinese
// lines themselves are made in LoaderWords.cpp from Texts.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "protocol/LogLine.h"

// Every kind of line, for whoever goes through all of them.
inline constexpr size_t kLineKindCount = static_cast<size_t>(LineKind::VerifyAborted) + 1;

// What `line` says, in English.
std::string EnglishLine(const LogLine& line);

// For a line that tells why a transfer failed or a cartridge is not written:
// a lower-case token that never changes ("not-child-cartridge",
// "write-timeout"); empty for every other line.
std::string_view FailureToken(LineKind kind);
