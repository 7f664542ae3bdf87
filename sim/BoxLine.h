// The box's end of its line to the loader: a pseudo-terminal (BoxLinePty_unix.cpp)
// or a line inside this process (BoxLineInProcess.cpp). The box's thread alone
// waits, reads, writes and hangs up; Wake comes from the thread that stops it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "sim/CartBox.h"

namespace sim {

class CBoxLine {
public:
    CBoxLine() = default;
    virtual ~CBoxLine() = default;  // closes the line; the loader sees a hang-up
    CBoxLine(const CBoxLine&) = delete;
    CBoxLine& operator=(const CBoxLine&) = delete;

    // What the loader opens as its port.
    [[nodiscard]] virtual const std::string& Name() const = 0;

    enum class Taken {
        Bytes,       // `count` bytes from the loader
        Nothing,     // nothing more for now
        LoaderLeft,  // the loader closed its end (it counts as there from its first byte)
        Failed,      // the line broke: the box can only hang up
    };
    struct ReadResult {
        Taken taken = Taken::Nothing;
        size_t count = 0;
    };

    // Waits until Read has something to tell, there is room to write (when
    // `wantRoom`), Wake was called, or `deadline` passed (none: no limit).
    // False once Wake has been called. After HangUp only Wake and the
    // deadline end it.
    virtual bool Wait(std::optional<std::chrono::steady_clock::time_point> deadline,
                      bool wantRoom) = 0;
    // Takes what the loader sent, without waiting.
    virtual ReadResult Read(std::span<uint8_t> buffer) = 0;
    // Writes what fits now into `*written` (0: the line is full); false when
    // the line broke and the bytes are lost.
    virtual bool Write(std::span<const uint8_t> bytes, size_t* written) = 0;
    // Closes the line: the loader sees a hang-up.
    virtual void HangUp() = 0;
    // The device goes away as with a pulled cable: the loader's open port
    // fails from now on and Name() opens nothing. False when this line cannot
    // be unplugged (a pseudo-terminal without a name of its own).
    virtual bool Unplug() = 0;
    // A new device appears under the same Name(); the loader has to open it
    // again. False, with a reason in `error`, when it cannot.
    virtual bool Replug(std::string& error) = 0;
    // From any thread: the current and every later Wait return false at once.
    virtual void Wake() = 0;
    // From any thread: the current Wait, or else the next one, returns true
    // at once (once per call), so that the box looks at its line again.
    virtual void Nudge() = 0;
    // Stops the loader's clock (Options::stoppedClock); false where the line
    // has no clock of its own (a pseudo-terminal).
    virtual bool StopTime() { return false; }
};

// Opens the line that `link` asks for; null, with the reason in `error`,
// when it cannot be opened. A `pluggable` pseudo-terminal is opened by the
// loader through a symbolic link that Replug points at the next one.
std::unique_ptr<CBoxLine> OpenBoxLine(Link link, bool pluggable, std::string& error);
// The pseudo-terminal line; null with a reason where the build has none.
std::unique_ptr<CBoxLine> OpenPtyLine(bool pluggable, std::string& error);
std::unique_ptr<CBoxLine> OpenInProcessBoxLine();

}  // namespace sim
