// The box's slot: cartridges put in and taken out as the schedule says.
#include "sim/CartBoxImpl.h"

namespace sim {

void CCartBox::Impl::Insert(Card card, uint32_t masterMiB) {
    const std::lock_guard lock(m_mutex);
    if (m_inserted) m_insertions.back().removed = true;
    m_inserted = card != Card::None;
    m_card = card;
    m_masterMiB = masterMiB;
    m_capacity = CapacityOf(card, masterMiB);
    // A new cartridge comes erased.
    m_cartridge.Renew(m_capacity);
    if (!m_inserted) return;
    // A box that runs for a shift remembers only the cartridge in it.
    if (!m_options.keepHistory) m_insertions.clear();
    m_insertions.push_back(Insertion{card, 0, 0, false});
}

void CCartBox::Impl::StartSwaps() {
    m_swapStep = 0;
    m_swapFrom = Clock::now();
    ArmSwap();
}

void CCartBox::Impl::ArmSwap() {
    m_swapDue.reset();
    const std::vector<SwapStep>& steps = m_options.swaps.steps;
    if (m_swapStep >= steps.size() && m_options.swaps.loop) m_swapStep = 0;
    if (m_swapStep >= steps.size()) {
        {
            const std::lock_guard lock(m_mutex);
            m_swapsDone = true;
        }
        m_changed.notify_all();
        return;
    }
    const SwapStep& step = steps[m_swapStep];
    // A step after the loader's use or sight waits for OnIdentify to set its time.
    if (!step.afterUse && !step.afterSight) m_swapDue = m_swapFrom + step.delay;
}

void CCartBox::Impl::RunDueSwap() {
    while (m_swapDue && Clock::now() >= *m_swapDue) {
        RunSwap(m_options.swaps.steps[m_swapStep]);
    }
}

void CCartBox::Impl::OnIdentify() {
    const std::vector<SwapStep>& steps = m_options.swaps.steps;
    if (m_swapDue || m_swapStep >= steps.size()) return;
    const SwapStep& step = steps[m_swapStep];
    if (!step.afterUse && !step.afterSight) return;
    bool used = false;
    {
        const std::lock_guard lock(m_mutex);
        used = m_inserted && m_insertions.back().erases > 0;
    }
    if (step.afterSight) {
        // Counted from this question, which is answered first.
        m_swapDue = Clock::now() + step.delay;
        return;
    }
    if (!used) return;
    if (step.delay.count() > 0) {
        m_swapDue = Clock::now() + steps[m_swapStep].delay;
        return;
    }
    // At once, before the answer; the steps after it run after the answer.
    RunSwap(steps[m_swapStep]);
}

bool CCartBox::Impl::DoNextSwap() {
    if (m_swapStep >= m_options.swaps.steps.size()) return false;
    RunSwap(m_options.swaps.steps[m_swapStep]);
    return true;
}

void CCartBox::Impl::RunSwap(const SwapStep& step) {
    if (step.insert) {
        Card card = step.ownKind ? m_options.card : step.card;
        const uint32_t mib = step.ownKind ? m_options.masterMiB : step.masterMiB;
        if (card == Card::None) card = Card::Sub32;
        Insert(card, mib);
    } else {
        Insert(Card::None, 0);
    }
    // Whatever was under way with the cartridge before is over.
    m_accepted = 0;
    m_uploading = false;
    m_repeats = {};
    {
        const std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    m_swapFrom = Clock::now();
    ++m_swapStep;
    ArmSwap();
}

}  // namespace sim
