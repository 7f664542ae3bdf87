// What every transfer (download, upload, read-back) does alike: its start on
// the UI thread, the first command of its exchange, and its ending when it has
// gone through. A failure ends in AbortTransfer instead.
#include <string>
#include <system_error>
#include <utility>

#include "app/KeepAwake.h"
#include "app/LoaderDlg.h"
#include "app/Texts.h"

void CLoaderDlg::BeginTransfer(TransferMode mode, const char* startText, Worker worker,
                               std::string_view firstLine) {
    AddLogLine(text::kTransferSeparator);
    if (!firstLine.empty()) AddLogLine(firstLine);
    LockControls();
    AddLogLine(std::string(startText) + NowText());
    m_mode.store(mode);
    AppendLog({});

    m_stop.store(false);
    m_endingClaimed.store(false);
    m_portFailed.store(false);
    m_outcome = TransferOutcome{};
    const unsigned generation = ++m_workerGeneration;
    try {
        if (std::exchange(m_refuseNextWorker, false)) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        m_pThread = std::make_unique<std::thread>([this, worker, generation] {
            {
                const CKeepAwake awake("a cartridge is being written or read");
                (this->*worker)();
            }
            // Let the UI thread reap this worker, unless a cancel already has.
            m_ui.Post([this, generation] {
                if (generation != m_workerGeneration) return;
                JoinWorker();
                LetGoOfFailedPort();
            });
        });
    } catch (const std::system_error&) {
        // No worker: the transfer fails at once, as any failure ends it.
        m_pThread.reset();
        FailTransfer(text::kWorkerNotStarted);
    }
}

void CLoaderDlg::SendFirstCommand(uint8_t command) {
    // Stale bytes of an earlier exchange must not be taken for the reply.
    m_serial.Reset(m_hPort);
    m_txBuf[0] = command;
    m_txBuf[1] = 0;
    SendCommand(COMMAND_SIZE);
}

void CLoaderDlg::CompleteTransfer(std::optional<ClosingFrame> closing, const TransferOutcome& outcome,
                                  std::string_view endLines, EndLinesAt at) {
    if (closing) {
        m_txBuf[0] = closing->command;
        m_txBuf[1] = closing->argument;
        SendCommand(COMMAND_SIZE);
    }
    m_outcome = outcome;
    // A download logs its end, then goes idle; an upload goes idle first.
    if (at == EndLinesAt::BeforeUnlock) AppendLog(std::string(endLines));
    m_mode.store(MODE_IDLE);
    UnlockControls();
    if (at == EndLinesAt::AfterUnlock) AppendLog(std::string(endLines));
}

std::string CLoaderDlg::DoneLines(std::string_view doneLine) {
    return std::string(doneLine) + text::kEol + text::kEndTime + NowText() + text::kEol;
}
