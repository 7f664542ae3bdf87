// The lines a simulated box can run on in this build, for tests that run
// once on each.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/CartBox.h"

namespace sim {

inline void PrintTo(Link link, std::ostream* os) {
    *os << (link == Link::InProcess ? "in-process line" : "pseudo-terminal");
}

}  // namespace sim

// The in-process line, and the pseudo-terminal where the build has them.
inline std::vector<sim::Link> BoxLinks() {
    std::vector<sim::Link> links{sim::Link::InProcess};
    if (sim::HasPseudoTerminals()) links.push_back(sim::Link::PseudoTerminal);
    return links;
}

inline std::string BoxLinkName(const ::testing::TestParamInfo<sim::Link>& info) {
    return info.param == sim::Link::InProcess ? "InProcess" : "PseudoTerminal";
}
