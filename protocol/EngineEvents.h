// What a transfer engine tells whoever runs it, as it happens and on the thread
// it runs on (a transfer's worker, or the owner's thread for the exchanges
// outside a transfer). The order of the calls is the order the operator sees.
#pragma once

#include "protocol/LogLine.h"

class IEngineEvents {
public:
    virtual ~IEngineEvents() = default;
    // A line for the log; it shows together with the lines after it at the
    // next ShowLines.
    virtual void Line(const LogLine& line) = 0;
    virtual void ShowLines() = 0;
    // The running transfer's progress, 0 to 100.
    virtual void Progress(int percent) = 0;
    // The commands are taken away while a transfer runs (false) and given
    // back when it ends (true); either way the progress goes back to 0.
    virtual void Commands(bool enabled) = 0;
};
