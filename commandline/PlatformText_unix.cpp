#include "commandline/PlatformText.h"

const char* PortNameHint() {
    return " (COM1, COM2 or a device path)";
}

const char* PortOptionHelp() {
    return "COM1 (default), COM2 or a device path such as /dev/ttyUSB0. COM1 and COM2 open "
           "$CARTLOADER_COM1 and $CARTLOADER_COM2, by default /dev/ttyS0 and /dev/ttyS1.\n"
           "auto: ask every serial device at once whether a box answers (80 00, 500 ms) and "
           "use the one where one does\n"
           "all: every serial device where a box answers (download, probe)";
}

const char* PortsHelp() {
    return "Lists the serial devices present (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) with\n"
           "their stable names under /dev/serial/by-id, and the devices that COM1 and COM2\n"
           "open ($CARTLOADER_COM1 and $CARTLOADER_COM2).";
}
