// The command line's option parser on arbitrary arguments: the input split at
// each NUL byte is argv[1..]. It must never crash, and what it accepts must
// be a command line the program can act on.
#include <cstdlib>
#include <string>
#include <vector>

#include "commandline/Options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"cartloader-cli"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    if (!word.empty() || size == 0) words.push_back(word);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Options options;
    std::string error;
    const bool ok = ParseOptions(static_cast<int>(words.size()), argv.data(), options, error);
    if (ok != error.empty()) std::abort();  // a refusal always says why
    if (ok && !options.help && !options.version) {
        if (options.command == Command::None) std::abort();
        const bool takesFile = options.command == Command::Download ||
                               options.command == Command::Upload ||
                               options.command == Command::Station;
        if (takesFile == options.file.empty()) std::abort();
    }
    (void)HelpText(options.command);
    return 0;
}
