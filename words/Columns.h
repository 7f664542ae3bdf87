// How many terminal columns UTF-8 text takes: Chinese characters and the
// full-width forms take two, everything else one. For the terminal's rows
// and the help, in either language.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

size_t Columns(std::string_view text);
// `text` with spaces after it up to `columns` columns (as it is when longer).
std::string PadToColumns(std::string_view text, size_t columns);
// The start of `text` that fits `columns` columns, cut between characters.
std::string FitColumns(std::string_view text, size_t columns);
// Where a line of `text` may be broken before `at`: after a space, or
// between two characters where one is wide (Chinese breaks between any two).
bool BreaksBefore(std::string_view text, size_t at);
