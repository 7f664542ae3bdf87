// The --help of the program and of each command.
#include <string>

#include "cli/Options.h"
#include "cli/PlatformText.h"

namespace {

// HelpText returns this alone, so it names --help and --version itself. The commands repeat
// kCommands in cli/Options.cpp; nothing derives one from the other, so a new command needs a line
// in both. The signal statuses are 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15
// gives 143, SIGHUP 1 gives 129.
constexpr const char* kOverview =
    "usage: cartloader-cli COMMAND [OPTIONS]\n"
    "\n"
    "Writes an image into the cartridge of a downloader box, reads a cartridge back\n"
    "and finds the ports, from a terminal. What the loader window would show in\n"
    "its log pane goes to standard output, one line each.\n"
    "\n"
    "commands:\n"
    "  probe               find the box and tell which cartridge is inserted\n"
    "  download IMAGE      write IMAGE into the cartridge (--verify reads it back)\n"
    "  upload FILE         read the cartridge into FILE\n"
    "  ports               list the serial devices and what COM1 and COM2 open\n"
    "  station IMAGE       write IMAGE into every cartridge put into any box, until stopped\n"
    "\n"
    "'cartloader-cli COMMAND --help' tells more about each command;\n"
    "'cartloader-cli --version' prints the version.\n"
    "\n"
    "exit status: 0 done; 1 a transfer failed or a port cannot be opened;\n"
    "2 bad usage or an image that cannot be read; 130 interrupted (Ctrl-C),\n"
    "143 terminated, 129 the terminal closed: each stops the transfers as Ctrl-C does.\n";

// Ends with the "options:" heading, because the text of PortOptionHelp follows directly.
constexpr const char* kProbe =
    "usage: cartloader-cli probe [--port P]...\n"
    "\n"
    "Opens the port, asks whether the downloader box is there (80 00), then which\n"
    "cartridge is inserted (81 00, closed with 8F 01), and prints the log lines of\n"
    "both answers.\n"
    "\n"
    "options:\n";

// The quoted words are labels of the window: 打开文件 means "open file", 下载 "download" and 退出 "exit".
// They stay in Chinese so that a user finds them there.
constexpr const char* kDownload =
    "usage: cartloader-cli download IMAGE [--port P]... [--verify]\n"
    "\n"
    "Writes IMAGE into the cartridge, as \"打开文件\" and \"下载\" in the window do:\n"
    "the box identifies the cartridge, erases it and takes the image block by\n"
    "block. Standard output gets the log lines from the image's path on. When\n"
    "standard error is a terminal, a progress line shows there.\n"
    "\n"
    "With several --port options every box gets the same image at the same time;\n"
    "each line then starts with its port in brackets, and a summary ends the run.\n"
    "Ctrl-C stops the transfers as \"退出\" does in the window.\n"
    "\n"
    "options:\n";

// Kept apart from kDownload because the platform's --port text goes between the two. The station
// has its own, shorter wording in kStationOptions.
constexpr const char* kVerifyOption =
    "  --verify        afterwards read the cartridge back as far as IMAGE goes and\n"
    "                  compare it on the way; prints \"verify: ok (N bytes)\" or the\n"
    "                  first offset that differs\n";

// The usage line shows --port without dots, as CParser::Finish refuses a second port for upload.
// 上传 means "upload".
constexpr const char* kUpload =
    "usage: cartloader-cli upload FILE [--port P]\n"
    "\n"
    "Reads the inserted cartridge into FILE, as \"上传\" does in the window. The\n"
    "data goes into FILE.part first, which takes the name FILE only when the\n"
    "cartridge has been read completely: a failed or interrupted upload leaves\n"
    "FILE as it was (or absent). A FILE.part that a killed run left behind is\n"
    "used again; while another upload writes FILE.part, or when FILE cannot be\n"
    "replaced (read-only, held by another program), the upload does not start.\n"
    "Should FILE.part not take the name FILE at the end, the log says where the\n"
    "data is; it is never removed then.\n"
    "\n"
    "options:\n";

// PortsHelp stops after its description, so the heading comes from here. No --port text follows
// it, since Finish refuses --port for this command.
constexpr const char* kPortsOptions = "\noptions:\n";

// The exit statuses here are narrower than those in kOverview: 130 is for a Ctrl-C during a
// transfer, and 1 also covers a changed image or a failed report.
constexpr const char* kStation =
    "usage: cartloader-cli station IMAGE [--port P]... [--verify] [--report FILE] [--count N]\n"
    "\n"
    "A production station: each box on its own, again and again, waits for a\n"
    "cartridge (asking the box every 150 ms: 81 00, closed with 8F 01), writes\n"
    "IMAGE into it (with --verify reads it back and compares), shows the result\n"
    "and waits until that cartridge is taken out: a cartridge is new only once the\n"
    "slot was seen empty or holding another kind. A cartridge that is not a\n"
    "sub-card, or that IMAGE does not fit, is reported and not written; a box that\n"
    "stops answering is reported and asked again until it answers; a box whose\n"
    "port is gone (or not there yet) is opened again by its name once it is back.\n"
    "A slow or failing box holds up no other. Once IMAGE changes, no new\n"
    "cartridge is started.\n"
    "\n"
    "Standard output gets the log lines, each after its port in brackets. On a\n"
    "terminal, standard error shows one live line per box (put in, writing 37 %,\n"
    "verifying, take out ✓, take out ✗ with its reason, unplugged, and the\n"
    "counts); otherwise it gets one line per event. Ctrl-C stops: transfers under\n"
    "way are cancelled as \"退出\" does, and a summary per box and in total is\n"
    "printed.\n"
    "exit status: 0 every cartridge written was good; 1 one was not (or the image\n"
    "changed or the report failed); 130 stopped by Ctrl-C during a transfer.\n"
    "\n"
    "options:\n";

// These options are read in CParser::StationOption. Without --count the field stays 0, which means
// no limit; a 0 typed by the user is refused there.
constexpr const char* kStationOptions =
    "  --verify        read each cartridge back after writing it and compare it\n"
    "  --report FILE   append one JSON object per cartridge to FILE (time, port,\n"
    "                  image and its SHA-256, cartridge, result, failure line,\n"
    "                  seconds for write and verify), on the disk at once\n"
    "  --count N       stop after N good cartridges in all\n";

// Follows kCommonOptions, whose testing options it continues in the same columns. In the example
// one schedule serves all three boxes: the cartridge goes out after 3 s, the next comes in 1 s
// later, and the loop starts again, a round of 4 s.
constexpr const char* kStationSimOptions =
    "  --sim-boxes N         N simulated boxes (with or without --port)\n"
    "  --sim-swap SCHEDULE   put cartridges in and take them out: STEP[,STEP...][,loop],\n"
    "                        STEP is WHEN:out or WHEN:in[:KIND], WHEN a time after the\n"
    "                        step before (3s, 250ms) or 'used' (the loader asks again\n"
    "                        after writing it) or 'used+TIME' or 'seen+TIME' (after the\n"
    "                        next question about the slot); 'loop' starts again.\n"
    "                        Given again, it is for the next box (the last for the rest)\n"
    "                        e.g. --sim-boxes 3 --sim-swap 3s:out,1s:in,loop\n";

// Ranges and defaults are plain text here; the ranges are enforced in CParser::Option, so change
// both together. With the default of 64 units a packet read back holds 64 * 16 = 1024 bytes, and
// with 255 units 4080.
constexpr const char* kCommonOptions =
    "  --help          print this help\n"
    "  --version       print the version\n"
    "\n"
    "testing options (a simulated box instead of the hardware):\n"
    "  --sim                 run a simulated box in this program on a pseudo-terminal\n"
    "                        (where there are none: on a line inside the program,\n"
    "                        sim:1, sim:2, ...) and use it as the port; one box per\n"
    "                        --port given (the ports' names are then the boxes' lines)\n"
    "  --sim-card KIND       sub32 (default), sub64, master:MIB, none, unsupported\n"
    "  --sim-erase-ms N      the erase takes N ms\n"
    "  --sim-paced           the boxes answer no faster than 115200 baud\n"
    "  --sim-upload-units N  16-byte units per packet read back, 1..255 (default 64)\n"
    "  --sim-latency-ms N    the boxes hold every reply back N ms, as the latency\n"
    "                        timer of a USB-serial adapter does\n"
    "  --sim-corrupt OFFSET  the boxes flip the byte at OFFSET when reading back\n"
    "  --sim-fail-port N     box N (from 1) does not answer the identification\n"
    "  --sim-fault SPEC      any fault of cartbox-sim --fault, e.g. erase:noreply,\n"
    "                        data:reply:A8:02@3 (every box; may be repeated)\n";

}  // namespace

// Joins the pieces in the order they are printed. Every piece ends with a newline, so they are
// appended without separators.
std::string HelpText(Command command) {
    std::string help;
    // There is no default, so a compiler that warns about unhandled enum values points here when a
    // command is added. Without its own case a command would print just the common options.
    switch (command) {
        case Command::None:
            return kOverview;
        case Command::Probe:
            // One side has to be a std::string, as two C strings cannot be added with +.
            help = std::string(kProbe) + PortOptionHelp();
            break;
        case Command::Download:
            help = std::string(kDownload) + PortOptionHelp() + kVerifyOption;
            break;
        case Command::Upload:
            help = std::string(kUpload) + PortOptionHelp();
            break;
        case Command::Ports:
            help = std::string(PortsHelp()) + kPortsOptions;
            break;
        case Command::Station:
            // Returns by itself instead of breaking, because its simulation options must come
            // after the common ones, where the heading of the testing options stands.
            return std::string(kStation) + PortOptionHelp() + kStationOptions + kCommonOptions +
                   kStationSimOptions;
    }
    return help + kCommonOptions;
}
