#include "cli/Arguments.h"

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return {argv, argv + argc};  // the bytes as given: UTF-8 on this system
}
