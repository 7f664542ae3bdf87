/*
 * Supplies the port texts for systems where a port is a device path; HelpText joins the two help
 * texts to its own pieces, and CParser appends the hint to its message.
 */
#include "cli/PlatformText.h"

const char* PortNameHint() {
    // Starts with a space because it follows the quoted value and option name directly.
    return " (COM1, COM2 or a device path)";
}

const char* PortOptionHelp() {
    return "  --port P        COM1 (default), COM2 or a device path such as /dev/ttyUSB0.\n"
           "                  COM1 and COM2 open $CARTLOADER_COM1 and $CARTLOADER_COM2,\n"
           "                  by default /dev/ttyS0 and /dev/ttyS1.\n"
           "  --port auto     ask every serial device at once whether a box answers\n"
           "                  (80 00, 500 ms) and use the one where one does\n"
           "  --port all      every serial device where a box answers (download, probe)\n";
}

const char* PortsHelp() {
    // Stops before the options heading, which HelpText adds.
    return "usage: cartloader-cli ports\n"
           "\n"
           "Lists the serial devices present (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*) with\n"
           "their stable names under /dev/serial/by-id, and the devices that COM1 and COM2\n"
           "open ($CARTLOADER_COM1 and $CARTLOADER_COM2).\n";
}
