// Simulated downloader boxes for --sim: each on a line of its own (a
// pseudo-terminal, or an in-process line where there are none), answering on
// its own thread in this process.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/CartBox.h"

// Simulated boxes on pseudo-terminals, in this process, instead of real ports.
struct SimSetup {
    bool enabled = false;
    sim::Options box;                       // what every box is like
    std::optional<uint64_t> corruptOffset;  // the read-back flips the byte at this offset
    int failingBox = 0;                     // 1-based: that box does not answer the identification
    size_t boxes = 0;                       // at least this many boxes, whatever the --port count
    std::vector<sim::Swaps> swaps;          // box i gets swaps[i] (the last one for the rest)
};

class CSimBoxes {
public:
    CSimBoxes();
    ~CSimBoxes();
    CSimBoxes(const CSimBoxes&) = delete;
    CSimBoxes& operator=(const CSimBoxes&) = delete;

    // Starts `count` boxes as `setup` describes. False, with a one-line
    // reason in `error`, when one cannot be started.
    bool Start(const SimSetup& setup, size_t count, std::string& error);
    // The boxes' lines, to be opened as ports.
    std::vector<std::string> Paths() const;

private:
    struct Boxes;  // the running boxes, where this build has them
    std::unique_ptr<Boxes> m_boxes;
};
