#include "cli/Console.h"

#include <cstdio>

CConsole::CConsole(bool progressOnTerminal) : m_progress(progressOnTerminal, stderr) {}

void CConsole::Print(std::string_view prefix, std::string_view line) {
    m_progress.Hide();
    std::fwrite(prefix.data(), 1, prefix.size(), stdout);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    m_progress.Show();
}

void CConsole::Error(std::string_view line) {
    m_progress.Hide();
    std::fprintf(stderr, "cartloader-cli: %.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
    m_progress.Show();
}
