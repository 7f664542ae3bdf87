/*
 * Brings changes to the window from any thread to the UI thread, in order. On the UI thread a
 * change is applied at once, after Flush has applied those still queued; elsewhere it is queued
 * under m_mutex and one posted wake-up drains the batch. Log text travels in one shared buffer,
 * with each Log update holding only its length. Posted functions reach this object through the
 * anchor, so those that run after its destruction do nothing.
 */
#include "app/UiUpdates.h"

#include "app/DialogView.h"

namespace {
constexpr size_t kQueueReserve = 64;
}

// The constructing thread is taken as the UI thread, so this must be built there.
CUiUpdates::CUiUpdates(IDialogView& view)
    : m_view(view), m_uiThread(std::this_thread::get_id()), m_anchor(std::make_shared<Anchor>()) {
    m_anchor->owner = this;
    m_pending.reserve(kQueueReserve);
    m_applying.reserve(kQueueReserve);
}

CUiUpdates::~CUiUpdates() {
    std::lock_guard lock(m_anchor->mutex);
    m_anchor->owner = nullptr;
}

void CUiUpdates::ShowLog(std::string_view added) {
    const Update update{Kind::Log, IDC_LOG, static_cast<int>(added.size())};
    if (OnUiThread()) {
        // Without this, older lines still queued by the worker would land after the new text.
        Flush();
        Apply(update, added);
    } else {
        Queue(update, added);
    }
}

void CUiUpdates::ClearLog() {
    const Update update{Kind::ClearLog, IDC_LOG, 0};
    if (OnUiThread()) {
        Flush();
        Apply(update, {});
    } else {
        Queue(update, {});
    }
}

void CUiUpdates::SetProgress(int pos) {
    const Update update{Kind::Progress, IDC_PROGRESS, pos};
    if (OnUiThread()) {
        Flush();
        {
            std::lock_guard lock(m_mutex);
            // Kept in step with the bar so that Queue compares rightly: after a reset from 40 to
            // 0, a worker's 40 is queued again, not dropped as a repeat.
            m_lastProgress = pos;
        }
        Apply(update, {});
    } else {
        Queue(update, {});
    }
}

void CUiUpdates::EnableControl(int id, bool enable) {
    const Update update{Kind::Enable, id, enable ? 1 : 0};
    if (OnUiThread()) {
        Flush();
        Apply(update, {});
    } else {
        Queue(update, {});
    }
}

void CUiUpdates::Queue(const Update& update, std::string_view logText) {
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        if (update.kind == Kind::Progress) {
            // The bar already shows, or will show, this value: nothing to do.
            if (update.value == m_lastProgress) return;
            m_lastProgress = update.value;
        }
        m_pendingLog.append(logText);
        m_pending.push_back(update);
        // One wake-up serves all updates queued until the next Flush, so a busy worker does not
        // flood the UI thread.
        if (!m_wakePosted) {
            m_wakePosted = true;
            wake = true;
        }
    }
    if (wake) {
        m_view.PostToUi([anchor = m_anchor] {
            std::lock_guard lock(anchor->mutex);
            if (anchor->owner != nullptr) anchor->owner->Flush();
        });
    }
}

void CUiUpdates::Post(std::function<void()> fn) {
    m_view.PostToUi([anchor = m_anchor, fn = std::move(fn)] {
        std::lock_guard lock(anchor->mutex);
        if (anchor->owner == nullptr) return;
        // Changes queued before `fn` runs are shown first, so it finds the window up to date.
        anchor->owner->Flush();
        fn();
    });
}

void CUiUpdates::Flush() {
    {
        std::lock_guard lock(m_mutex);
        // Cleared under the same lock as the swap: an update queued after it posts a new wake-up
        // and cannot be stranded.
        m_wakePosted = false;
        if (m_pending.empty()) return;
        m_applying.swap(m_pending);
        m_applyingLog.swap(m_pendingLog);
    }
    std::string_view logText = m_applyingLog;
    for (const Update& update : m_applying) {
        if (update.kind == Kind::Log) {
            const auto length = static_cast<size_t>(update.value);
            // Cuts the shared text in queue order: lengths 5 and 3 take bytes 0 to 4, then 5 to 7.
            Apply(update, logText.substr(0, length));
            logText.remove_prefix(length);
        } else {
            Apply(update, {});
        }
    }
    m_applying.clear();
    m_applyingLog.clear();  // keeps its capacity for the next batch
}

void CUiUpdates::Apply(const Update& update, std::string_view logText) {
    switch (update.kind) {
        case Kind::Log:
            m_view.AppendLogText(logText);
            m_view.ScrollLogToEnd();
            break;
        case Kind::ClearLog:
            m_view.SetLogText(std::string());
            break;
        case Kind::Progress:
            m_view.SetProgressPos(update.value);
            break;
        case Kind::Enable:
            m_view.EnableControl(update.id, update.value != 0);
            break;
    }
}
