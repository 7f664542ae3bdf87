/*
 * Writes whole lines to standard output or standard error around the progress line, which each
 * write hides first and shows again afterwards, so that text and progress do not mix on one
 * terminal.
 */
#include "cli/Console.h"

#include <cstdio>
#include <string>

#include "cli/Terminal.h"

CConsole::CConsole(bool progressOnTerminal) : m_progress(progressOnTerminal, stderr) {}

void CConsole::Print(std::string_view prefix, std::string_view line) {
    m_progress.Hide();
    std::string text;
    text.reserve(prefix.size() + line.size() + 1);
    text.append(prefix).append(line).push_back('\n');
    WriteText(stdout, text);
    // Flushed before Show, or buffered text could land behind the progress line.
    std::fflush(stdout);
    m_progress.Show();
}

void CConsole::Error(std::string_view line) {
    m_progress.Hide();
    std::string text = "cartloader-cli: ";
    text.append(line).push_back('\n');
    WriteText(stderr, text);
    std::fflush(stderr);
    m_progress.Show();
}
