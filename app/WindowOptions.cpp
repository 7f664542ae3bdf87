/*
 * Turns arguments and environment variables into a WindowOptions, fills in remembered ports
 * afterwards and shortens port names for the buttons. For each button the command line wins over
 * the environment, that over the remembered port, and that over the default in the struct. The
 * order rests on the given flags that ParseWindowOptions sets, so ApplyRememberedPorts has to run
 * after it. Every port name passes NormalisePortName before it is stored.
 */
#include "app/WindowOptions.h"

#include <string_view>

#include "serial/SerialPort.h"

const char* const kWindowHelp =
    "usage: cartloader [--com1 PORT] [--com2 PORT] [--help | --version]\n"
    "\n"
    "The loader window: writes an image file into the cartridge of a downloader box\n"
    "on a serial port. \"打开文件\" chooses the image (or drop the file onto the\n"
    "window), \"下载\" writes it, \"退出\" cancels a running transfer or ends the\n"
    "program. The two port buttons open COM1 and COM2 unless mapped; each shows the\n"
    "name of the port it opens. On Linux COM1 and COM2 are /dev/ttyS0 and\n"
    "/dev/ttyS1 (or $CARTLOADER_COM1 and $CARTLOADER_COM2), and the folders the file\n"
    "choosers last used are kept in ~/.config/cartloader/cartloader.conf.\n"
    "\n"
    "  --com1 PORT  the port that the first button (\"COM1\") opens, also at start-up;\n"
    "               on Windows COM7 or \\\\.\\COM12, on Linux a device path such as\n"
    "               /dev/ttyUSB0 (default: $CARTLOADER_COM1, else COM1)\n"
    "  --com2 PORT  the port that the second button (\"COM2\") opens\n"
    "               (default: $CARTLOADER_COM2, else COM2)\n"
    "  --help       print this help\n"
    "  --version    print the version\n"
    "\n"
    "cartloader-cli ports lists the serial ports of this machine.\n";

namespace {

// The member pointer lets one loop body fill either button's port.
struct PortOption {
    std::string_view option;
    const char* variable;
    std::string WindowOptions::*field;
};

// The order is fixed: index 0 is tied to com1Given and index 1 to com2Given below, and the loops
// there run to 2.
constexpr PortOption kPortOptions[] = {
    {"--com1", "CARTLOADER_COM1", &WindowOptions::com1},
    {"--com2", "CARTLOADER_COM2", &WindowOptions::com2},
};

// The port `value` as the serial layer opens it, or an error line.
bool TakePort(std::string_view source, std::string value, std::string* port, std::string* error) {
    // On a refusal *port keeps what it held before, and the message quotes the value.
    if (!NormalisePortName(value)) {
        *error = std::string(source) + ": not a serial port: '" + value + "'";
        return false;
    }
    *port = std::move(value);
    return true;
}

}  // namespace

WindowOptions ParseWindowOptions(const std::vector<std::string>& args,
                                 const std::function<const char*(const char*)>& environment) {
    WindowOptions options;
    // Set by the command line only, while com1Given and com2Given are also set by the environment.
    bool given[2] = {false, false};
    for (size_t i = 0; i < args.size() && options.error.empty(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help") {
            // Parsing goes on, so "--help --com1" ends with both help and an error set;
            // AnswerWindowOptions looks at the error first.
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        bool ours = false;
        for (size_t p = 0; p < 2 && !ours; ++p) {
            const PortOption& port = kPortOptions[p];
            std::string value;
            if (arg == port.option) {
                if (i + 1 == args.size()) {
                    options.error = std::string(port.option) + ": a PORT must follow";
                    return options;
                }
                // Takes the next argument whatever it looks like, and moves i so that the outer
                // loop does not read it again.
                value = args[++i];
            } else if (arg.starts_with(port.option) && arg.size() > port.option.size() &&
                       arg[port.option.size()] == '=') {
                // For "--com1=COM7" the option has 6 characters, arg[6] is '=' and the value
                // starts at 7. "--com10" matches neither form and goes to rest.
                value = arg.substr(port.option.size() + 1);
            } else {
                continue;
            }
            ours = true;
            given[p] = true;
            (p == 0 ? options.com1Given : options.com2Given) = true;
            // A repeated option replaces the earlier port; a refused one sets the error, which
            // ends the outer loop.
            TakePort(port.option, value, &(options.*port.field), &options.error);
        }
        if (!ours) options.rest.emplace_back(arg);
    }
    for (size_t p = 0; p < 2 && options.error.empty(); ++p) {
        const PortOption& port = kPortOptions[p];
        // A variable is not even read when its option was given, so a bad value in it cannot fail
        // the start.
        if (given[p] || !environment) continue;
        const char* value = environment(port.variable);
        // An empty variable counts as not set, which leaves the button open to the remembered
        // port.
        if (value == nullptr || *value == '\0') continue;
        (p == 0 ? options.com1Given : options.com2Given) = true;
        TakePort(port.variable, value, &(options.*port.field), &options.error);
    }
    return options;
}

void ApplyRememberedPorts(WindowOptions& options, const RememberedPorts& remembered) {
    const auto take = [](bool given, std::string name, std::string& port) {
        // Unlike in TakePort, a name that is refused here is dropped without an error and the
        // button keeps its port.
        if (given || name.empty() || !NormalisePortName(name)) return;
        port = std::move(name);
    };
    take(options.com1Given, remembered.com1, options.com1);
    take(options.com2Given, remembered.com2, options.com2);
}

std::string PortCaption(const std::string& portName) {
    // Only a leading prefix is cut, so "/dev/pts/3" shows "pts/3".
    for (const std::string_view prefix : {"\\\\.\\", "/dev/"}) {
        if (portName.starts_with(prefix)) return portName.substr(prefix.size());
    }
    return portName;
}
