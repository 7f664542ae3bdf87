// The simulated boxes of --sim as the station's stand-ins for its ports.
#pragma once

#include "sim/SimBoxes.h"
#include "station/StandInBoxes.h"

// Nothing when `sim` is not enabled.
StandIns SimulatedStandIns(const SimSetup& sim);
