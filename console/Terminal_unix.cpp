#include <sys/ioctl.h>
#include <unistd.h>

#include "console/Terminal.h"

void PrepareStandardStreams() {
    // A terminal here takes UTF-8 bytes as they are.
}

void WriteText(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

int StderrColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return 80;
    return size.ws_col;
}

// A terminal here has no mode that holds the program's output.
CQuickEditOff::CQuickEditOff() = default;
CQuickEditOff::~CQuickEditOff() = default;
