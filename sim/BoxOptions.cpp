/*
 * Registers the box's command-line options on a CLI11 app and turns their text into settings. Each
 * option carries a callback: the general ones write into the caller's Options, while the swap
 * schedule is handed to a function the caller supplies. Faults and schedules are parsed into a
 * local first, and a parse that fails throws CUsageError with the parser's reason, so a half-read
 * value never reaches the settings.
 */
#include "sim/BoxOptions.h"

#include "sim/FaultText.h"
#include "sim/SwapPlan.h"

namespace sim {

namespace {

using options::AddNumber;
using options::AddValue;
using options::CUsageError;
using options::RefuseValue;

// Help only: ParseFault decides what is accepted, so a change of syntax there needs one here. In
// `data:reply:A8:02@3` the stage is data, the answer is code A8 with status 02, and @3 hits the
// fourth exchange, since counting starts at 0.
constexpr const char* kFaultHelp =
    "make the box misbehave; may be given several times.\n"
    "SPEC is STAGE:KIND[:ARGS][@OCCURRENCE]\n"
    "STAGE: connect, identify-download, identify-upload,\n"
    "       erase, data, data-last, upload-header, upload-body\n"
    "KIND:  reply:CODE:STATUS  answer this (hex bytes)\n"
    "       noreply            answer nothing\n"
    "       partial:BYTES      send only the first bytes\n"
    "       late:MS            answer MS ms later\n"
    "       hangup             close the line\n"
    "       repeat:TIMES       ask for the frame again\n"
    "       count:UNITS        upload-header: announce UNITS\n"
    "                          and send that much\n"
    "       corrupt:OFFSET     upload-body: flip the bits of\n"
    "                          the byte at OFFSET\n"
    "OCCURRENCE: the exchange of that stage it hits, from 0 (default 0), or 'all'.\n"
    "e.g. erase:noreply  data:reply:A8:02@3  identify-download:late:1000";

// Times count from the step before: `3s:out,1s:in,loop` takes the cartridge out after 3 s, puts it
// in 1 s later and starts over, a round of 4 s.
constexpr const char* kSwapHelp =
    "put cartridges in and take them out while running: STEP[,STEP...][,loop], STEP is "
    "WHEN:out or WHEN:in[:KIND]; WHEN is a time after the step before (3s, 250ms), or "
    "'used' (the loader asks which cartridge is in after it erased this one), or "
    "'used+TIME', or 'seen+TIME' (after the loader next asks which one is in); 'loop' "
    "starts again.\n"
    "e.g. 3s:out,1s:in,loop   used:out,1s:in:sub64,loop";

}  // namespace

// The callbacks keep a reference to `options`, so it must outlive the parsing of `app`. A prefix
// goes between the dashes and the name: `box-` gives `--box-card`.
std::vector<CLI::Option*> AddBoxOptions(CLI::App& app, Options& options, const std::string& prefix,
                                        const std::string& group) {
    const std::string card = "--" + prefix + "card";
    const std::string fault = "--" + prefix + "fault";
    // The casts to uint32_t lose nothing as long as values stay within the bounds given to
    // AddNumber.
    std::vector<CLI::Option*> added{
        AddValue(
               app, card,
               [&options, card](const std::string& value) {
                   if (!ParseCard(value, options)) {
                       RefuseValue(card, value, " (sub32, sub64, master:0..95, none or unsupported)");
                   }
               },
               "inserted cartridge: sub32 (4 MiB, default), sub64 (8 MiB), master:MIB (master "
               "card of MIB MiB, 0..95), none, unsupported")
            ->type_name("KIND"),
        AddNumber(
            app, "--" + prefix + "erase-ms", 0, UINT32_MAX, "",
            [&options](uint64_t ms) { options.eraseMs = static_cast<uint32_t>(ms); },
            "the erase takes N ms before the box answers (default 0)"),
        AddNumber(
            app, "--" + prefix + "upload-units", 1, 255, " (1..255)",
            [&options](uint64_t units) { options.uploadUnits = static_cast<uint32_t>(units); },
            "16-byte units per upload packet, 1..255 (default 64)"),
        app.add_flag("--" + prefix + "paced", options.paced,
                     "read and answer no faster than 115200 baud"),
        AddNumber(
            app, "--" + prefix + "latency-ms", 0, 1000, " (0..1000)",
            [&options](uint64_t ms) { options.latencyMs = static_cast<uint32_t>(ms); },
            "hold every reply back N ms (0..1000), as the latency timer of a USB-serial adapter "
            "does (16 ms by default on FTDI chips)"),
        AddValue(
            app, fault,
            [&options](const std::string& value) {
                Fault parsed;
                std::string reason;
                if (!ParseFault(value, parsed, reason)) throw CUsageError(reason);
                // Appends where the other options overwrite, so repeated faults add up in the
                // order given.
                options.faults.push_back(parsed);
            },
            kFaultHelp)
            ->type_name("SPEC"),
    };
    // The returned pointers do not own anything: the app keeps the options, and they are valid
    // only while it lives.
    for (CLI::Option* option : added) option->group(group);
    return added;
}

// `take` is moved into the callback and runs during parsing, so whatever it refers to must still
// exist then.
CLI::Option* AddSwapOption(CLI::App& app, const std::string& name,
                           std::function<void(const Swaps&)> take, const std::string& group) {
    return AddValue(
               app, name,
               [take = std::move(take)](const std::string& value) {
                   Swaps swaps;
                   std::string reason;
                   if (!ParseSwaps(value, swaps, reason)) throw CUsageError(reason);
                   take(swaps);
               },
               kSwapHelp)
        ->type_name("SCHEDULE")
        ->group(group);
}

}  // namespace sim
