#include "commandline/PlatformText.h"

const char* PortNameHint() {
    return " (COM1 to COM255, or \\\\.\\COMn)";
}

const char* PortOptionHelp() {
    return "COM1 (default), COM2, any COMn up to COM255, or \\\\.\\COMn.\n"
           "auto: ask every COM port at once whether a box answers (80 00, 500 ms) and use "
           "the one where one does\n"
           "all: every COM port where a box answers (download, probe)";
}

const char* PortsHelp() {
    return "Lists the COM ports present with their names from the device manager, and\n"
           "whether COM1 and COM2 are there.";
}
