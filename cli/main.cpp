// cartloader-cli: the loader from a terminal. Writes an image into the
// cartridge of one or several downloader boxes, reads a cartridge back, tells
// which box and cartridge are there.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Signals.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask and
    // only the watcher takes Ctrl-C.
    BlockStopSignals();

    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "cartloader-cli: %s (see cartloader-cli --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText(options.command).c_str(), stdout);
        return 0;
    }
    switch (options.command) {
        case Command::Probe:
            return RunProbe(options);
        case Command::Download:
            return RunDownload(options);
        case Command::Upload:
            return RunUpload(options);
        case Command::Ports:
            return RunPorts(options);
        case Command::None:
            break;
    }
    return 2;
}
