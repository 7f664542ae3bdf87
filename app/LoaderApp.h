// The application object of the window program: runs the main window modally
// with its controller, then lets the program end.
#pragma once

#include <utility>

#include "app/WindowOptions.h"

class CLoaderApp {
public:
    // The ports that the two radio buttons open, and show as their captions.
    // A button that no option or variable maps opens the port the user last
    // chose from its menu, if any.
    explicit CLoaderApp(WindowOptions options = {}) : m_options(std::move(options)) {}

    // Needs the QApplication (Linux). Returns false in every case: nothing runs after
    // the window has closed.
    bool InitInstance();

private:
    WindowOptions m_options;
};
