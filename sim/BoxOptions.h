// The options that describe a simulated box, declared once for every program
// that starts one: cartbox-sim takes them as --card, --erase-ms, ...;
// cartloader-cli as --sim-card, --sim-erase-ms, ... (prefix "sim-").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "sim/CartBox.h"
#include "options/CommandLine.h"

namespace sim {

// Adds --PREFIXcard, --PREFIXerase-ms, --PREFIXupload-units, --PREFIXpaced,
// --PREFIXlatency-ms and --PREFIXfault (repeatable) to `app` in `group`; their
// values go into `options`. Returns the options added.
std::vector<CLI::Option*> AddBoxOptions(CLI::App& app, Options& options, const std::string& prefix,
                                        const std::string& group);

// Adds --NAME, a schedule of cartridges put in and taken out; `take` gets each
// schedule given, in order.
CLI::Option* AddSwapOption(CLI::App& app, const std::string& name,
                           std::function<void(const Swaps&)> take, const std::string& group);

}  // namespace sim
