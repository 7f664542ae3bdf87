// A simulated box that never answers 80 00: a device on the port that is not
// a box, for the tests of the search.
#pragma once

#include "sim/CartBox.h"

inline sim::Options Silent() {
    sim::Options options;
    sim::Fault silent;
    silent.stage = sim::Stage::Connect;
    silent.kind = sim::FaultKind::NoReply;
    silent.occurrence = -1;
    options.faults.push_back(silent);
    return options;
}
