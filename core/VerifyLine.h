// The line that tells how the read-back after a download compared.
#pragma once

#include <string>

#include "core/TransferOutcome.h"

// "verify: ok (N bytes)" or "verify: first difference at offset N (0xN)".
std::string VerifyLine(const TransferOutcome& outcome);
