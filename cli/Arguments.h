// The command line as UTF-8 text, whatever the platform hands over.
#pragma once

#include <string>
#include <vector>

// argv[0] to argv[argc - 1] in UTF-8. On Windows they are read again from
// the UTF-16 command line, since `argv` is in the local code page there.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
