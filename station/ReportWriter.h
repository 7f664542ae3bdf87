// The station's report on a thread of its own, so that a disk or a share
// that hangs holds up no window: the lines go to the file in the order given,
// each whole or not at all (CReportAppender). When one cannot be written
// (a full disk, a file or folder made read-only, a share gone), it and
// every later line are kept in memory, in order, and the writer tries again
// every kRetryPeriod (sooner when a new cartridge waits for it), until they
// are all in the file; or in another file the operator names, the kept
// lines first. What happens reaches the front end as ReportNews, on its UI
// thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/PostToUi.h"
#include "station/StationEvents.h"
#include "station/StationReport.h"

namespace report {

// How often lines that could not be written are tried again.
inline constexpr std::chrono::milliseconds kRetryPeriod{2000};
// The soonest a cartridge waiting for the report has them tried again.
inline constexpr std::chrono::milliseconds kSoonestRetry{500};

}  // namespace report

class CReportWriter {
public:
    // Lines go to `path`; the news goes through `post`, which must outlive
    // this writer.
    CReportWriter(std::string path, PostToUi post);
    // On the UI thread. Ends the thread; lines still kept are dropped (the
    // front end has taken them: UnwrittenLines).
    ~CReportWriter();
    CReportWriter(const CReportWriter&) = delete;
    CReportWriter& operator=(const CReportWriter&) = delete;

    // UI thread: who hears the news from now on (empty: nobody).
    void Listen(std::function<void(const ReportNews&)> listener);

    // Any thread.
    void Write(std::string line);
    // The lines kept and every later one go to `path` from now on.
    void MoveTo(std::string path);
    // A new cartridge waits for the report: the kept lines are tried again
    // soon (not sooner than kSoonestRetry after the last try).
    void TryAgainSoon();
    // Lines are kept because the last one tried could not be written.
    bool Held() const { return m_held.load(); }
    std::string Path() const;
    // The lines not in the file yet (kept, or not tried yet).
    size_t Unwritten() const;
    std::vector<std::string> UnwrittenLines() const;
    // The system's words for the last failure, while Held.
    std::string Reason() const;
    // `done` runs on the UI thread once every line given before has been
    // tried (written, or kept after a failed try).
    void Flush(std::function<void()> done);

private:
    void Run();
    // Writes the lines in order until one fails; the lock is held but for
    // the file's calls.
    void WriteLines(std::unique_lock<std::mutex>& lock);
    void Tell(ReportNews news);

    const PostToUi m_post;
    // The writer's thread only: the file the lines go to, mended before its
    // first line (ReportMend).
    std::unique_ptr<CReportAppender> m_appender;
    bool m_mended = false;
    std::function<void(const ReportNews&)> m_listener;  // UI thread
    // Cleared on the UI thread as the writer goes: the news still on its way
    // is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_path;
    std::deque<std::string> m_lines;  // not in the file yet, in order
    std::vector<std::function<void()>> m_flushes;
    std::string m_reason;
    std::string m_heldPath;  // where the lines were held last
    std::chrono::steady_clock::time_point m_lastTry;
    std::chrono::steady_clock::time_point m_nextTry;
    size_t m_writtenSinceHeld = 0;
    bool m_stop = false;
    std::atomic<bool> m_held{false};
    std::thread m_thread;  // last: it starts once everything above is made
};
