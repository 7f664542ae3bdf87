// What the station tells its front end (the command line's console, the
// station window), always on the front end's UI thread, in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "station/BoxStatus.h"

// A box's cartridges so far.
struct BoxCounts {
    uint64_t good = 0;
    uint64_t failed = 0;
    uint64_t interrupted = 0;
    uint64_t refused = 0;  // not written: not to be written, or the count was reached
    void Add(const BoxCounts& other);
};

// What a front end shows of one box.
struct BoxState {
    std::string port;
    BoxStatus status;
    BoxCounts counts;
    std::string cartridge;  // the type of the cartridge in the slot ("32Mb子卡"), or empty
    bool ended = false;
};

// Something the front end is to hear about the report (CReportWriter).
struct ReportNews {
    enum class Kind {
        Held,      // a line cannot be written: it and every later line are kept (`reason`)
        Written,   // the kept lines are in the file now (`lines` of them), in order
        Replaced,  // the file was removed or cut since the last line: the lines before are not in it
        Mended,    // the file ended in a torn line of `bytes` bytes: cut back to the whole line before
    };
    Kind kind = Kind::Held;
    std::string path;
    std::string reason;  // Held: the system's words
    size_t lines = 0;    // Written
    uint64_t bytes = 0;  // Mended
};

class IStationEvents {
public:
    virtual ~IStationEvents() = default;
    // The box's state or counts changed; `event`: more than the percentage.
    virtual void BoxChanged(size_t box, const BoxState& state, bool event) = 0;
    // A line of the box's log.
    virtual void BoxLine(size_t box, const std::string& line) = 0;
    // A cartridge's result, after the counts and the report took it.
    virtual void BoxCartridge(size_t box, const CartridgeRecord& record) = 0;
    // Something that concerns the whole station (the image).
    virtual void StationProblem(const std::string& text) = 0;
    // The report: lines held or written again, its file replaced or mended.
    virtual void ReportChanged(const ReportNews& news) = 0;
    // Every box has ended; the station can go.
    virtual void StationEnded() = 0;
};
