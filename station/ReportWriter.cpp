/*
 * Queues report lines from any thread and writes them to the file on one worker thread, which
 * sleeps until a line is due or a flush is asked for. m_mutex guards the queue, path, times and
 * reason; it is let go during the file calls, so callers do not wait for the disk. After a failure
 * the failed line stays first in the queue, and m_held stays set until the queue is empty again.
 * News and flush answers go out through m_post.
 */
#include "station/ReportWriter.h"

#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

CReportWriter::CReportWriter(std::string path, PostToUi post)
    : m_post(std::move(post)), m_path(std::move(path)), m_thread([this] { Run(); }) {}

CReportWriter::~CReportWriter() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock, so the thread cannot test m_stop, miss the wake and then sleep
        // through the join.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    *m_alive = false;
}

void CReportWriter::Listen(std::function<void(const ReportNews&)> listener) {
    m_listener = std::move(listener);
}

void CReportWriter::Write(std::string line) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    m_wake.notify_all();
}

void CReportWriter::MoveTo(std::string path) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_path = std::move(path);
        m_nextTry = Clock::now();  // at once
    }
    m_wake.notify_all();
}

void CReportWriter::TryAgainSoon() {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const Clock::time_point soonest = m_lastTry + report::kSoonestRetry;
        // A failed try at 10.0 s sets the next for 12.0 s; a call at 10.1 s brings it to 10.5 s,
        // and further calls change nothing until another try fails.
        if (!m_held.load() || soonest >= m_nextTry) return;
        m_nextTry = soonest;
    }
    m_wake.notify_all();
}

std::string CReportWriter::Path() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

size_t CReportWriter::Unwritten() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines.size();
}

std::vector<std::string> CReportWriter::UnwrittenLines() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return {m_lines.begin(), m_lines.end()};
}

std::string CReportWriter::Reason() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_reason;
}

void CReportWriter::Flush(std::function<void()> done) {
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_flushes.push_back(std::move(done));
    }
    m_wake.notify_all();
}

// The posted call shares m_alive and tests it before touching the writer, which may be gone by
// then. WriteLines calls this with m_mutex held, so m_post must queue the call and not run the
// listener in place.
void CReportWriter::Tell(ReportNews news) {
    m_post([this, alive = m_alive, news = std::move(news)] {
        if (*alive && m_listener) m_listener(news);
    });
}

void CReportWriter::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const bool due = !m_lines.empty() && (!m_held.load() || Clock::now() >= m_nextTry);
        if (!due && m_flushes.empty()) {
            if (m_held.load()) {
                m_wake.wait_until(lock, m_nextTry);
            } else {
                m_wake.wait(lock);
            }
            continue;
        }
        // A flush is answered after a try of every line given before it.
        std::vector<std::function<void()>> flushes;
        // Taken under the lock: a flush that arrives while WriteLines has it released waits for
        // the next round. A pending flush also forces a try before m_nextTry.
        flushes.swap(m_flushes);
        WriteLines(lock);
        for (std::function<void()>& done : flushes) {
            m_post([alive = m_alive, done = std::move(done)] {
                if (*alive) done();
            });
        }
    }
}

void CReportWriter::WriteLines(std::unique_lock<std::mutex>& lock) {
    std::string writtenTo;
    while (!m_lines.empty() && !m_stop) {
        // A copy, since the line stays in the queue until it is written and still counts as
        // unwritten.
        const std::string line = m_lines.front();
        const std::string path = m_path;
        lock.unlock();
        if (!m_appender || m_appender->Path() != path) {
            m_appender = std::make_unique<CReportAppender>(path);
            m_mended = false;
        }
        std::string error;
        ReportMend mend;
        // Mending is tried until it succeeds once for this file; a later failed append does not
        // repeat it.
        bool ok = m_mended || m_appender->Mend(mend, error);
        m_mended = ok;
        bool replaced = false;
        ok = ok && m_appender->Append(line, replaced, error);
        lock.lock();

        m_lastTry = Clock::now();
        if (mend.kind == ReportMend::Kind::Cut) Tell({ReportNews::Kind::Mended, path, {}, 0, mend.bytes});
        if (replaced) Tell({ReportNews::Kind::Replaced, path, {}, 0, 0});
        if (!ok) {
            m_nextTry = m_lastTry + report::kRetryPeriod;
            // Held before anyone hears of it; said once for each file and reason.
            const bool news = !m_held.exchange(true) || path != m_heldPath || error != m_reason;
            if (news) Tell({ReportNews::Kind::Held, path, error, 0, 0});
            m_heldPath = path;
            m_reason = error;
            return;
        }
        m_lines.pop_front();
        if (m_held.load()) ++m_writtenSinceHeld;
        writtenTo = path;
    }
    // m_held falls only with an empty queue, so a line added during the catch-up counts too: three
    // kept and one new make four.
    if (m_lines.empty() && m_held.load()) {
        m_held.store(false);
        Tell({ReportNews::Kind::Written, writtenTo, {}, m_writtenSinceHeld, 0});
        m_writtenSinceHeld = 0;
        m_reason.clear();
        m_heldPath.clear();
    }
}
