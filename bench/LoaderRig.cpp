/*
 * Sets up a dialog on a bench view with its port and image open, and waits for several such rigs
 * on one shared loop. The constructor stops at the first step that fails and leaves the reason in
 * m_error. Success is read from the log text, as an operator would see it.
 */
#include "bench/LoaderRig.h"

#include "app/Texts.h"

namespace bench {

namespace {
// The dialog takes two port paths, but the rig selects only the first.
constexpr const char* kNoCom2 = "/nonexistent/cartloader-bench-com2";
}

CLoaderRig::CLoaderRig(CUiLoop& loop, const std::string& slavePath, const std::string& imagePath)
    : m_view(loop), m_dlg(m_view, slavePath, kNoCom2) {
    if (m_dlg.OpenSelectedPort(0) != 1) {
        m_error = "cannot open " + slavePath + ": " + m_view.LastBox();
        return;
    }
    m_dlg.OpenImage(imagePath);
    if (!m_dlg.ImageOpen()) m_error = "cannot open the image " + imagePath;
}

bool CLoaderRig::Succeeded() const {
    return m_view.LogHasLine(text::kDownloadDone);
}

bool RunUntilIdle(CUiLoop& loop, std::span<CLoaderRig* const> rigs,
                  std::chrono::milliseconds timeout,
                  std::vector<std::chrono::steady_clock::time_point>* finished) {
    using Clock = std::chrono::steady_clock;
    // Sized before the loop runs, so recording an end does not allocate; a default time means "not
    // ended yet".
    if (finished != nullptr) finished->assign(rigs.size(), Clock::time_point{});
    struct Watch {
        std::span<CLoaderRig* const> rigs;
        std::vector<Clock::time_point>* finished;
    } watch{rigs, finished};
    // Checked after every wake-up of the UI thread. Captures one pointer, so
    // that neither building the check nor running it allocates.
    return loop.RunUntil(
        [&watch] {
            bool all = true;
            // Goes on past a busy rig so that each end is stamped at the wake-up that first sees
            // it. A rig not yet started may count as idle, so start the transfers first.
            for (size_t i = 0; i < watch.rigs.size(); ++i) {
                if (!watch.rigs[i]->Idle()) {
                    all = false;
                } else if (watch.finished != nullptr &&
                           (*watch.finished)[i] == Clock::time_point{}) {
                    (*watch.finished)[i] = Clock::now();
                }
            }
            return all;
        },
        timeout);
}

}  // namespace bench
