// The application object of the window program: runs the main window modally
// with its controller, then lets the program end.
#pragma once

class CLoaderApp {
public:
    // Needs the QApplication (Linux). Returns false in every case: nothing runs after
    // the window has closed.
    bool InitInstance();
};
