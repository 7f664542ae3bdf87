// The line that tells how the read-back after a download compared.
#pragma once

#include <string>

#include "core/TransferOutcome.h"

// In the operator's language: "verify: ok (N bytes)" or "verify: first
// difference at offset N (0xN)"; in Chinese the log's own line.
std::string VerifyLine(const TransferOutcome& outcome);
