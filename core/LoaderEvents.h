// What a loader tells its front end, in the order it happens. CLoader calls
// these on the thread that acts (a transfer's worker, or the owner's thread
// for what the owner asks directly); CLoaderEventQueue hands them to the
// front end's own thread instead.
#pragma once

#include "core/TransferOutcome.h"
#include "protocol/LogLine.h"
#include "protocol/PostToUi.h"
#include "protocol/TransferMode.h"

class ILoaderEvents {
public:
    virtual ~ILoaderEvents() = default;
    // A line for the log; it shows together with those after it at ShowLines.
    virtual void Line(const LogLine& line) = 0;
    virtual void ShowLines() = 0;
    // The running transfer's progress (0 to 100) in its phase.
    virtual void Progress(TransferMode phase, int percent) = 0;
    // The commands are taken away while a transfer runs (false) and given
    // back when it ends (true); the progress goes back to 0 either way.
    virtual void Commands(bool enabled) = 0;
    // On the owner's thread: a transfer has ended (or was refused before it
    // started) and its worker is gone; a new one may start.
    virtual void TransferEnded(const TransferOutcome& outcome) = 0;
    // On the owner's thread: the port failed during the transfer and was
    // let go, so that the device can come back under its name.
    virtual void PortGone() {}
};
