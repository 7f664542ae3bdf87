/*
 * Drives the loader controller without a window: its events and posted work go through a CUiLoop,
 * and RunUntilEnded runs that loop until each given loader has ended or time runs out. A caller
 * checks Error() after construction, starts a transfer and then runs the loop.
 */
#include "bench/BenchLoader.h"

#include "core/PortProblem.h"

namespace bench {

// The loop is captured by reference and must outlive this object. A failure is kept in m_error,
// and the image is not opened when the port fails.
CBenchLoader::CBenchLoader(CUiLoop& loop, const std::string& slavePath, const std::string& imagePath)
    : m_events(*this, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); }),
      m_loader(m_events, [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); }) {
    std::string reason;
    const PortOpenResult failure = m_loader.OpenPort(slavePath, &reason);
    if (failure != PortOpenResult::Opened) {
        m_error = "cannot open " + slavePath + ": " + OpenFailureText(failure, slavePath, reason);
        return;
    }
    if (!m_loader.OpenImage(imagePath)) m_error = "cannot open the image " + imagePath;
}

void CBenchLoader::StartDownload() {
    // Cleared before the start; otherwise the end of an earlier transfer would satisfy
    // RunUntilEnded at once.
    m_ended = false;
    m_loader.Download();
}

void CBenchLoader::StartVerify() {
    m_ended = false;
    m_loader.Verify();
}

void CBenchLoader::Progress(TransferMode, int percent) {
    // Raised before the callback, which thus sees a count that includes this update.
    ++m_progressUpdates;
    if (onProgress) onProgress(percent);
}

bool RunUntilEnded(CUiLoop& loop, std::span<CBenchLoader* const> loaders, std::chrono::milliseconds timeout,
                   std::vector<std::chrono::steady_clock::time_point>* finished) {
    using Clock = std::chrono::steady_clock;
    // The zero time point means "not ended", and a loader that misses the timeout keeps it.
    if (finished != nullptr) finished->assign(loaders.size(), Clock::time_point{});
    struct Watch {
        std::span<CBenchLoader* const> loaders;
        std::vector<Clock::time_point>* finished;
    } watch{loaders, finished};
    // Checked after every wake-up of the UI thread. Captures one pointer, so
    // that neither building the check nor running it allocates.
    return loop.RunUntil(
        [&watch] {
            // Goes through all loaders even after finding one still running, so that each gets its
            // time at the first check that sees it ended.
            bool all = true;
            for (size_t i = 0; i < watch.loaders.size(); ++i) {
                if (!watch.loaders[i]->Ended()) {
                    all = false;
                } else if (watch.finished != nullptr && (*watch.finished)[i] == Clock::time_point{}) {
                    (*watch.finished)[i] = Clock::now();
                }
            }
            return all;
        },
        timeout);
}

}  // namespace bench
