// One controller ready for a download: its window stand-in on the shared UI
// loop, its COM1 open on a box's line and the image chosen with "打开文件".
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "app/LoaderDlg.h"
#include "app/UiLoop.h"
#include "bench/BenchView.h"

namespace bench {

class CLoaderRig {
public:
    // Construct on the thread that runs `loop`.
    CLoaderRig(CUiLoop& loop, const std::string& slavePath, const std::string& imagePath);
    CLoaderRig(const CLoaderRig&) = delete;
    CLoaderRig& operator=(const CLoaderRig&) = delete;

    // Empty when the port is open and the image chosen, else the reason.
    const std::string& Error() const { return m_error; }
    void StartDownload() { m_dlg.OnDownload(); }  // "下载"
    void StartVerify() { m_dlg.OnVerify(); }      // the read-back of --verify
    const TransferOutcome& Outcome() const { return m_dlg.Outcome(); }
    bool Idle() const { return m_dlg.Mode() == MODE_IDLE && !m_dlg.WorkerExists(); }
    // The log ends the transfer with "下载文件完毕！".
    bool Succeeded() const;
    CBenchView& View() { return m_view; }

private:
    CBenchView m_view;
    CLoaderDlg m_dlg;
    std::string m_error;
};

// Runs `loop` until every rig is idle, at most `timeout`; false on timeout.
// `finished`, when given, gets for each rig the time it was first seen idle.
bool RunUntilIdle(CUiLoop& loop, std::span<CLoaderRig* const> rigs,
                  std::chrono::milliseconds timeout,
                  std::vector<std::chrono::steady_clock::time_point>* finished = nullptr);

}  // namespace bench
