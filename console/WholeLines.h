// The log pane's text as lines: what has come so far is kept until its line
// ends (LF, after an optional CR), then handed on without the line end.
#pragma once

#include <string>
#include <string_view>

// Appends `text` to `pending` and calls `line(std::string)` for every whole
// line in it; the start of a line not ended yet stays in `pending`.
template <typename LineFn>
void TakeWholeLines(std::string& pending, std::string_view text, LineFn&& line) {
    pending.append(text);
    size_t taken = 0;
    for (;;) {
        const size_t end = pending.find('\n', taken);
        if (end == std::string::npos) break;
        size_t length = end - taken;
        if (length > 0 && pending[end - 1] == '\r') --length;
        line(pending.substr(taken, length));
        taken = end + 1;
    }
    pending.erase(0, taken);
}
