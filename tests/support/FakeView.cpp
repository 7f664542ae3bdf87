/*
 * Splits the pane's text into lines for the tests and notes them as calls. Lines and LastLine read
 * the whole accumulated text, while RecordLines sees one piece at a time, so a line appended in
 * two pieces is two calls but one line.
 */
#include "support/FakeView.h"

std::vector<std::string> FakeView::Lines() const {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        const size_t end = logText.find("\r\n", start);
        if (end == std::string::npos) break;
        lines.push_back(logText.substr(start, end - start));
        start = end + 2;
    }
    if (start < logText.size()) lines.push_back(logText.substr(start));
    return lines;
}

std::string FakeView::LastLine(size_t fromEnd) const {
    const auto lines = Lines();
    return fromEnd < lines.size() ? lines[lines.size() - 1 - fromEnd] : std::string();
}

// A control that was never switched fails the check for either value of `expected`.
bool FakeView::CommandControlsEnabled(bool expected) const {
    for (const int id : {IDC_OPEN_FILE, IDC_DOWNLOAD, IDC_UPLOAD, IDC_COM1, IDC_COM2}) {
        const auto it = enabled.find(id);
        if (it == enabled.end() || it->second != expected) return false;
    }
    return true;
}

void FakeView::RecordLines(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find("\r\n");
        Record("log " + std::string(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 2);
    }
}
