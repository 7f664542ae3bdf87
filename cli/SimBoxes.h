// Simulated downloader boxes for --sim: each on a line of its own (a
// pseudo-terminal, or an in-process line where there are none), answering on
// its own thread in this process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"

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
