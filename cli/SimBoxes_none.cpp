// --sim where the simulated box cannot run in this build yet.
#include "cli/SimBoxes.h"

struct CSimBoxes::Boxes {};

CSimBoxes::CSimBoxes() = default;

CSimBoxes::~CSimBoxes() = default;

bool CSimBoxes::Start(const SimSetup&, size_t, std::string& error) {
    error = "the simulated box is not available in this build";
    return false;
}

std::vector<std::string> CSimBoxes::Paths() const {
    return {};
}
