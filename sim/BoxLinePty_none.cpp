// Builds without pseudo-terminals: the box has only its in-process line.
#include "sim/BoxLine.h"

namespace sim {

bool HasPseudoTerminals() {
    return false;
}

std::unique_ptr<CBoxLine> OpenPtyLine(bool /*pluggable*/, std::string& error) {
    error = "this build has no pseudo-terminals";
    return nullptr;
}

}  // namespace sim
