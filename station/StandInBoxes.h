// Boxes that stand in for a run's ports (simulated boxes, for a demonstration
// or a test): the front end says how they are made, the run starts them after
// its other checks and stops them after its boxes have ended.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class IStandInBoxes {
public:
    virtual ~IStandInBoxes() = default;
    // Starts `count` boxes; false with the reason in `error`.
    virtual bool Start(size_t count, std::string& error) = 0;
    // The ports that open them, one per box.
    virtual std::vector<std::string> Paths() const = 0;
};

struct StandIns {
    std::function<std::unique_ptr<IStandInBoxes>()> make;  // empty: the ports are real
    size_t boxes = 0;  // at least this many, and at least one per port

    bool Enabled() const { return static_cast<bool>(make); }
};
