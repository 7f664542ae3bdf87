/*
 * The port texts for Windows, where ports have COM names; the escaped backslashes print as
 * \\.\COMn, the device form of such a name.
 */
#include "cli/PlatformText.h"

const char* PortNameHint() {
    return " (COM1 to COM255, or \\\\.\\COMn)";
}

const char* PortOptionHelp() {
    return "  --port P        COM1 (default), COM2, any COMn up to COM255, or \\\\.\\COMn.\n";
}

const char* PortsHelp() {
    return "usage: cartloader-cli ports\n"
           "\n"
           "Lists the COM ports present with their names from the device manager, and\n"
           "whether COM1 and COM2 are there.\n";
}
