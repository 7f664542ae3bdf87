// The application object of the window program: runs the main window modally
// with its controller, then lets the program end.
#pragma once

#include <string>
#include <utility>

class CLoaderApp {
public:
    // The ports that the two radio buttons open, and show as their captions.
    explicit CLoaderApp(std::string com1 = "COM1", std::string com2 = "COM2")
        : m_com1(std::move(com1)), m_com2(std::move(com2)) {}

    // Needs the QApplication (Linux). Returns false in every case: nothing runs after
    // the window has closed.
    bool InitInstance();

private:
    std::string m_com1;
    std::string m_com2;
};
