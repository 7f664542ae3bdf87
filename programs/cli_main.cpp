// cartloader-cli: the loader from a terminal. Writes an image into the
// cartridge of one or several downloader boxes, reads a cartridge back, tells
// which box and cartridge are there.
#include <string>
#include <vector>

#include "Version.h"
#include "core/RunningMark.h"
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "commandline/Options.h"
#include "cli/Signals.h"
#include "console/Terminal.h"
#include "words/CommandTexts.h"

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask and
    // only the watcher takes Ctrl-C.
    BlockStopSignals();
    PrepareStandardStreams();
    MarkProgramRunning();

    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    Options options;
    std::string error;
    if (!ParseOptions(static_cast<int>(arguments.size()), pointers.data(), options, error)) {
        // Said in the language that --language chose, as everything after it.
        WriteText(stderr, "cartloader-cli: " + Say(CommandText::SeeHelp, error, "cartloader-cli") + "\n");
        return 2;
    }
    if (options.help) {
        WriteText(stdout, HelpText(options.command));
        return 0;
    }
    if (options.version) {
        WriteText(stdout, std::string("cartloader-cli ") + CARTLOADER_VERSION + "\n");
        return 0;
    }
    switch (options.command) {
        case Command::Probe:
            return ProbeCommand(options);
        case Command::Download:
            return DownloadCommand(options);
        case Command::Upload:
            return UploadCommand(options);
        case Command::Ports:
            return PortsCommand(options);
        case Command::Station:
            return StationCommand(options);
        case Command::None:
            break;
    }
    return 2;
}
