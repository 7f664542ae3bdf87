/*
 * Serves one port of the station on a thread of its own: it polls the slot about once a second,
 * writes each newly accepted cartridge, reads it back if asked to, and reports lines, states and
 * records to the sink. Run builds the controller on that thread and hands it to Serve, which loops
 * over Poll and Write until Stop is called. The controller's lines and percentages come back
 * through OnLine and OnProgress while m_loop runs. Stop only sets a flag and wakes the loop; the
 * box's thread does the cancelling itself.
 */
#include "cli/StationBox.h"

#include <chrono>
#include <utility>

#include "app/LoaderDlg.h"
#include "app/Texts.h"
#include "cli/StationView.h"
#include "cli/Verify.h"
#include "serial/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// An idle box is asked about its cartridge this often.
constexpr auto kPollPeriod = std::chrono::seconds(1);

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// "此卡盒的类型是32Mb子卡！" names the cartridge "32Mb子卡".
std::string CartridgeName(const std::vector<std::string>& lines) {
    const std::string prefix = text::kCardTypeIs;
    const std::string bang = text::kBang;
    for (const std::string& line : lines) {
        if (!line.starts_with(prefix)) continue;
        std::string name = line.substr(prefix.size());
        // Only a closing mark that is there is cut off; when no line has the prefix the name comes
        // out empty.
        if (name.ends_with(bang)) name.resize(name.size() - bang.size());
        return name;
    }
    return {};
}

bool SameStatus(const BoxStatus& a, const BoxStatus& b) {
    return a.phase == b.phase && a.percent == b.percent && a.reason == b.reason;
}

}  // namespace

// The sink is kept by reference and called from the box's thread, so it must live until the
// destructor has joined that thread.
CStationBox::CStationBox(size_t index, std::string port, std::string image, bool verify,
                         IStationSink& sink)
    : m_index(index),
      m_port(std::move(port)),
      m_image(std::move(image)),
      m_verify(verify),
      m_sink(sink) {}

CStationBox::~CStationBox() {
    Stop();
    // A box that was never started has no thread to join.
    if (m_thread.joinable()) m_thread.join();
}

void CStationBox::Start() {
    m_thread = std::thread([this] { Run(); });
}

void CStationBox::Stop() {
    // The flag is set before the post, so the loop finds it set when it wakes and checks its
    // condition.
    m_stop.store(true);
    m_loop.Post([] {});  // wakes the box's loop
}

void CStationBox::Run() {
    {
        // Made on this thread: it is the controller's UI thread.
        CStationView view(
            m_loop, m_image, [this](const std::string& line) { OnLine(line); },
            [this](int percent) { OnProgress(percent); });
        CLoaderDlg dlg(view, m_port, m_port);
        Serve(dlg, view);
        // The worker must be gone before the controller and its view are destroyed at the end of
        // this block; BoxEnded is reported only after that.
        if (dlg.Mode() != MODE_IDLE) dlg.OnExit();
        dlg.JoinWorker();
    }
    m_sink.BoxEnded(m_index);
}

// A port or an image that does not open ends the box with Failed as its last state; a cartridge
// that fails does not, and polling goes on.
void CStationBox::Serve(CLoaderDlg& dlg, CStationView& view) {
    if (dlg.OpenSelectedPort(0) != 1) {
        // The port layer's box names the cause; the controller's own box follows it.
        const std::string cause = view.Boxes().empty() ? "cannot be opened" : view.Boxes().front();
        SetStatus(BoxPhase::Failed, "cannot open " + DevicePathFor(m_port) + ": " + cause);
        return;
    }
    dlg.OnOpenFile();  // the image's lines, once
    if (!dlg.ImageOpen()) {
        SetStatus(BoxPhase::Failed, text::kCannotOpenFile);
        return;
    }
    dlg.ClearLog();
    SetStatus(BoxPhase::Waiting);

    // The cartridge that has had its turn stays until a poll finds the slot
    // empty, or finds a cartridge that answers differently.
    std::optional<uint8_t> awaitingRemoval;
    BoxStatus result;  // what the last cartridge came to, shown while it stays
    while (!Stopping()) {
        // Counted from the start of the poll: one that takes 300 ms leaves about 700 ms to wait.
        auto next = Clock::now() + kPollPeriod;
        const Seen seen = Poll(dlg);
        const auto& reply = dlg.Outcome().reply;
        // A different second byte means that another cartridge was put in between two polls.
        // Clearing the mark here lets the switch below treat it as new in this same round.
        if (awaitingRemoval && seen != Seen::NoAnswer && reply && (*reply)[1] != *awaitingRemoval) {
            awaitingRemoval.reset();
        }
        switch (seen) {
            case Seen::NoAnswer:
                // The mark stays set when the box falls silent, so a cartridge that was already
                // written is not written again once the box answers.
                SetStatus(BoxPhase::NoAnswer, dlg.Outcome().line);
                break;
            case Seen::Empty:
                awaitingRemoval.reset();
                SetStatus(BoxPhase::Waiting);
                break;
            case Seen::Refused:
                if (awaitingRemoval) {
                    // Puts the cartridge's result back on show, for instance after a round without
                    // an answer; SetStatus drops it if nothing changed.
                    SetStatus(result.phase, result.reason);
                    break;
                }
                // Recorded once for each refused cartridge, since the mark set below sends later
                // polls to the branch above. No write was claimed, so none is returned.
                m_sink.BoxCartridge(m_index, CartridgeRecord{CartridgeResult::Refused,
                                                             CartridgeName(m_lastPollLines),
                                                             dlg.Outcome().line, {}, {}});
                result = BoxStatus{BoxPhase::Refused, 0, dlg.Outcome().line};
                SetStatus(result.phase, result.reason);
                awaitingRemoval = (*reply)[1];
                break;
            case Seen::Accepted:
                if (awaitingRemoval) {
                    SetStatus(result.phase, result.reason);
                    break;
                }
                // The mark is not set when the claim is turned down, so the next poll asks again
                // and can take over a write that another box has returned.
                if (!m_sink.ClaimWrite()) {
                    SetStatus(BoxPhase::CountReached);
                    break;
                }
                // Taken before Write, whose transfers leave their own outcome in the controller.
                awaitingRemoval = (*reply)[1];
                Write(dlg);
                result = m_status;
                // A transfer can outlast the period, so the wait starts afresh after it.
                next = Clock::now() + kPollPeriod;
                break;
        }
        dlg.ClearLog();
        // Rounded up so that the wait does not end just before the period does; Stop cuts it
        // short.
        m_loop.RunUntil([this] { return Stopping(); },
                        std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
    }
    SetStatus(BoxPhase::Stopped);
}

CStationBox::Seen CStationBox::Poll(CLoaderDlg& dlg) {
    m_polling = true;
    m_pollLines.clear();
    const bool accepted = dlg.IdentifyCartridge();
    // Lines still queued are delivered while m_polling is set; later they would go straight to the
    // log instead of into m_pollLines.
    m_loop.RunPending();
    m_polling = false;
    // A box asked once a second says the same most of the time.
    if (m_pollLines != m_lastPollLines) {
        for (const std::string& line : m_pollLines) m_sink.BoxLog(m_index, line);
        // Also the source of the cartridge's name for records: logged or not, these lines equal
        // those of the latest poll.
        m_lastPollLines = m_pollLines;
    }
    const auto& reply = dlg.Outcome().reply;
    if (accepted) return Seen::Accepted;
    // No answer, or one that is no identification at all.
    if (!reply || (*reply)[0] != RSP_DOWNLOAD_CARD) return Seen::NoAnswer;
    // The first byte marks the reply as an identification, and the second tells an empty slot from
    // a cartridge that is not accepted.
    return (*reply)[1] == STATUS_NO_CARD ? Seen::Empty : Seen::Refused;
}

// Runs one claimed write to its record. A good cartridge passes all the branches below without
// touching result or failure, so the record's initial values have to stand for success.
void CStationBox::Write(CLoaderDlg& dlg) {
    CartridgeRecord record;
    // Must come before OnDownload, as OnProgress drops percentages outside the Writing and
    // Verifying phases.
    SetStatus(BoxPhase::Writing);
    const auto start = Clock::now();
    dlg.OnDownload();
    bool finished = RunTransfer(dlg);
    record.writeSeconds = SecondsSince(start);
    record.cartridge = CartridgeName(m_lastPollLines);
    TransferOutcome outcome = dlg.Outcome();
    std::string verifyLine;
    if (finished && outcome.end == TransferEnd::Completed && m_verify) {
        // Starts again at 0 percent, without which the forward-only check in OnProgress would hold
        // back the read-back's percentages.
        SetStatus(BoxPhase::Verifying);
        const auto verifyStart = Clock::now();
        dlg.OnVerify();
        finished = RunTransfer(dlg);
        record.verifySeconds = SecondsSince(verifyStart);
        // The read-back's outcome replaces the download's, so the result below is judged by the
        // last transfer that ran.
        outcome = dlg.Outcome();
        if (finished && outcome.end == TransferEnd::Completed) {
            verifyLine = VerifyLine(outcome);
            m_sink.BoxLog(m_index, verifyLine);
        }
    }

    // Checked first: a transfer cut short by a stop counts as interrupted, whatever its outcome
    // says.
    if (!finished || outcome.end == TransferEnd::Cancelled) {
        record.result = CartridgeResult::Interrupted;
        record.failure = "interrupted";
    } else if (outcome.end != TransferEnd::Completed) {
        record.result = CartridgeResult::Failed;
        record.failure = outcome.line.empty() ? std::string("no answer") : outcome.line;
    } else if (!outcome.Succeeded()) {
        // The transfer ran to its end but did not succeed, so the comparison's line serves as the
        // reason.
        record.result = CartridgeResult::Failed;
        record.failure = verifyLine;
    }
    // Only good cartridges keep their claim; a failed or interrupted one gives it back for another
    // try.
    if (record.result != CartridgeResult::Good) m_sink.ReturnWrite();
    // Copied out because the record is moved into the sink before the state is set.
    const CartridgeResult result = record.result;
    const std::string failure = record.failure;
    // The counts first, so that the new state shows with them.
    m_sink.BoxCartridge(m_index, std::move(record));
    switch (result) {
        case CartridgeResult::Good:
            SetStatus(BoxPhase::Done);
            break;
        case CartridgeResult::Failed:
            SetStatus(BoxPhase::Failed, failure);
            break;
        case CartridgeResult::Interrupted:
        case CartridgeResult::Refused:
            SetStatus(BoxPhase::Stopped);
            break;
    }
}

// True when the transfer ended by itself, well or badly; false when a stop cut it short, and then
// the worker has been joined on return.
bool CStationBox::RunTransfer(CLoaderDlg& dlg) {
    const auto ended = [&dlg] { return dlg.Mode() == MODE_IDLE && !dlg.WorkerExists(); };
    m_loop.RunUntil([&] {
        // A worker that could not be started: end the transfer as the operator would.
        if (dlg.Mode() != MODE_IDLE && !dlg.WorkerExists()) dlg.OnExit();
        return Stopping() || ended();
    });
    // Asked again after the loop, because a transfer that ended just as the stop came still counts
    // as finished.
    if (ended()) return true;
    dlg.OnExit();  // cancels as "退出" does: the box gets 8F 01
    dlg.JoinWorker();
    m_loop.RunPending();  // the abort line
    return false;
}

void CStationBox::OnLine(const std::string& line) {
    if (m_polling) {
        m_pollLines.push_back(line);
    } else {
        m_sink.BoxLog(m_index, line);
    }
}

void CStationBox::OnProgress(int percent) {
    if (m_status.phase != BoxPhase::Writing && m_status.phase != BoxPhase::Verifying) return;
    // Only forward: the bar's return to 0 at the end is no progress.
    if (percent <= m_status.percent) return;
    // After 40, a 40 or a 0 is dropped and 41 is passed on.
    m_status.percent = percent;
    m_sink.BoxStatusChanged(m_index, m_status);
}

// Sets the percentage back to 0 and tells the sink only about a change, so a poll that finds the
// same state again causes no new report.
void CStationBox::SetStatus(BoxPhase phase, std::string reason) {
    const BoxStatus status{phase, 0, std::move(reason)};
    if (SameStatus(status, m_status)) return;
    m_status = status;
    m_sink.BoxStatusChanged(m_index, m_status);
}
