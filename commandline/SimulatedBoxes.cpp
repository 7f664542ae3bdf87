/*
 * Lends the simulated boxes to the station: the factory returned keeps its own copy of the setup,
 * so the caller's `sim` may go, and each call makes a separate set of boxes.
 */
#include "commandline/SimulatedBoxes.h"

#include <memory>

namespace {

class CSimulatedStandIns : public IStandInBoxes {
public:
    explicit CSimulatedStandIns(SimSetup sim) : m_sim(std::move(sim)) {}
    bool Start(size_t count, std::string& error) override { return m_boxes.Start(m_sim, count, error); }
    std::vector<std::string> Paths() const override { return m_boxes.Paths(); }

private:
    const SimSetup m_sim;
    CSimBoxes m_boxes;
};

}  // namespace

StandIns SimulatedStandIns(const SimSetup& sim) {
    if (!sim.enabled) return {};
    return {[sim] { return std::make_unique<CSimulatedStandIns>(sim); }, sim.boxes};
}
