// Cartridges put into the simulated box and taken out during a run, written
// as text:  STEP[,STEP...][,loop]
//   STEP:  WHEN:out  or  WHEN:in[:KIND]   (KIND as --card: sub32, sub64,
//          master:MIB, unsupported; default the box's own kind, or sub32)
//   WHEN:  a time after the step before (or after the start): 3s, 250ms, 1.5s;
//          or `used`: when the loader, having erased this cartridge, asks
//          again which cartridge is in (it is taken out before the answer);
//          or `used+TIME`: that long after; or `seen+TIME`: that long after the
//          loader next asks which cartridge is in (answered first).
//   loop:  start again from the first step once the last one is done.
// Example: "used:out,1s:in,loop" gives a new cartridge a second after the
// loader has finished with the last one.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "sim/CartBox.h"

namespace sim {

// False, with a one-line reason in `error`, when `text` is not a schedule.
bool ParseSwaps(std::string_view text, Swaps& swaps, std::string& error);

}  // namespace sim
