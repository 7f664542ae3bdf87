// Faults written as text, as the cartbox-sim command line takes them:
//   STAGE:KIND[:ARGS][@OCCURRENCE]
// STAGE: connect, identify-download, identify-upload, erase, data, data-last,
//        upload-header, upload-body.
// KIND:  reply:CODE:STATUS (hex bytes), noreply, partial:BYTES, late:MS, hangup,
//        repeat:TIMES (not the upload stages), count:UNITS (upload-header),
//        corrupt:OFFSET (upload-body; decimal or 0x hex).
// OCCURRENCE: which exchange of the stage, from 0 (the default), or "all".
// Examples: erase:noreply, data:reply:A8:02@3, identify-download:late:1000.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/CartBox.h"

namespace sim {

// The inserted cartridge written as text: sub32, sub64, master:MIB (0..95),
// none or unsupported. False when `text` is none of them.
bool ParseCard(std::string_view text, Options& options);

// False, with a one-line reason in `error`, when `text` is not a fault.
bool ParseFault(std::string_view text, Fault& fault, std::string& error);

}  // namespace sim
