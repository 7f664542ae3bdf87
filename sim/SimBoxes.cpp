/*
 * Builds boxes from one SimSetup, each with its own copy of the options, starts them and keeps
 * them in start order, the order in which Paths lists their lines.
 */
#include "sim/SimBoxes.h"

#include <algorithm>

#include "sim/CartBox.h"

struct CSimBoxes::Boxes {
    std::vector<std::unique_ptr<sim::CCartBox>> running;
};

CSimBoxes::CSimBoxes() : m_boxes(std::make_unique<Boxes>()) {}

// Defaulted here, where Boxes is a complete type, as unique_ptr needs that to delete it.
CSimBoxes::~CSimBoxes() = default;

bool CSimBoxes::Start(const SimSetup& setup, size_t count, std::string& error) {
    for (size_t i = 0; i < count; ++i) {
        sim::Options options = setup.box;
        options.keepHistory = false;  // they run for a shift
        // With two schedules, boxes 0 and 1 get their own and all later ones get swaps[1].
        if (!setup.swaps.empty()) options.swaps = setup.swaps[std::min(i, setup.swaps.size() - 1)];
        if (setup.corruptOffset) {
            sim::Fault corrupt;
            corrupt.stage = sim::Stage::UploadBody;
            corrupt.kind = sim::FaultKind::Corrupt;
            corrupt.offset = *setup.corruptOffset;
            options.faults.push_back(corrupt);
        }
        // failingBox counts from 1, so its default of 0 matches no box.
        if (static_cast<size_t>(setup.failingBox) == i + 1) {
            for (const sim::Stage stage :
                 {sim::Stage::IdentifyDownload, sim::Stage::IdentifyUpload}) {
                sim::Fault silent;
                silent.stage = stage;
                silent.kind = sim::FaultKind::NoReply;
                silent.occurrence = -1;
                options.faults.push_back(silent);
            }
        }
        auto box = std::make_unique<sim::CCartBox>(std::move(options));
        if (!box->Start()) {
            // Boxes started before the failing one stay in the list and keep running.
            error = "cannot start the simulated box: " + box->Error();
            return false;
        }
        m_boxes->running.push_back(std::move(box));
    }
    return true;
}

std::vector<std::string> CSimBoxes::Paths() const {
    std::vector<std::string> paths;
    for (const auto& box : m_boxes->running) paths.push_back(box->SlavePath());
    return paths;
}
