#include "station/StationBox.h"

#include <chrono>
#include <utility>

#include "app/LoaderDlg.h"
#include "app/Texts.h"
#include "console/Verify.h"
#include "core/PortProblem.h"
#include "core/PortWords.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"
#include "station/StationView.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool SameStatus(const BoxStatus& a, const BoxStatus& b) {
    return a.phase == b.phase && a.percent == b.percent && a.reason == b.reason;
}

}  // namespace

CStationBox::CStationBox(size_t index, std::string port, std::string image, bool verify,
                         DescribeOpenFailure describeOpenFailure, IStationSink& sink)
    : m_index(index),
      m_port(std::move(port)),
      m_image(std::move(image)),
      m_verify(verify),
      m_describeOpenFailure(std::move(describeOpenFailure)),
      m_sink(sink) {}

CStationBox::~CStationBox() {
    Stop();
    if (m_thread.joinable()) m_thread.join();
}

void CStationBox::Start() {
    m_thread = std::thread([this] { Run(); });
}

void CStationBox::Stop() {
    m_stop.store(true);
    m_loop.Post([] {});  // wakes the box's loop
}

void CStationBox::Retire() {
    m_retire.store(true);
    m_loop.Post([] {});
}

void CStationBox::Run() {
    {
        // Made on this thread: it is the controller's UI thread.
        CStationView view(
            m_loop, [this](const std::string& line) { OnLine(line); },
            [this](int percent) { OnProgress(percent); });
        CLoaderDlg dlg(view, m_port, m_port);
        Serve(dlg);
        if (dlg.Mode() != MODE_IDLE) dlg.OnExit();
        dlg.JoinWorker();
    }
    m_sink.BoxEnded(m_index);
}

void CStationBox::Serve(CLoaderDlg& dlg) {
    dlg.OpenImage(m_image);  // the image's lines, once
    if (!dlg.ImageOpen()) {
        SetStatus(BoxPhase::Failed, text::kCannotOpenFile);
        return;
    }
    dlg.ClearLog();

    station::Slot slot;
    slot.unplugged = true;  // not opened yet
    BoxStatus result;       // what the last cartridge came to, shown while it stays
    while (!Ending()) {
        auto next = Clock::now() + station::kPollPeriod;
        if (ImageGone(dlg)) return;
        const station::Seen seen = Ask(dlg, slot.unplugged);
        station::Decision decision =
            station::Decide(slot, seen, [this] { return m_sink.ClaimWrite(); });
        if (decision.act == station::Act::Write) {
            result = Write(dlg);
            if (!Stopping()) {
                AfterWrite(dlg, decision.slot);
                if (ImageGone(dlg)) return;
            }
            next = Clock::now() + station::kPollPeriod;
        } else {
            Show(dlg, decision.act, result);
        }
        slot = decision.slot;
        dlg.ClearLog();
        m_loop.RunUntil([this] { return Ending(); },
                        std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
    }
    SetStatus(BoxPhase::Stopped);
}

bool CStationBox::ImageGone(const CLoaderDlg& dlg) {
    if (!dlg.ImageChanged()) return false;
    SetStatus(BoxPhase::ImageChanged, text::kImageChanged);
    return true;
}

void CStationBox::Show(CLoaderDlg& dlg, station::Act act, BoxStatus& result) {
    switch (act) {
        case station::Act::Unplugged:
            dlg.ClosePort();  // the device may come back only once it is let go
            SetStatus(BoxPhase::Unplugged);
            break;
        case station::Act::NoAnswer:
            SetStatus(BoxPhase::NoAnswer, dlg.Outcome().line);
            break;
        case station::Act::PutIn:
            SetStatus(BoxPhase::PutIn);
            break;
        case station::Act::TakeOut:
            SetStatus(result.phase, result.reason);
            break;
        case station::Act::Refuse:
            m_sink.BoxCartridge(m_index, CartridgeRecord{CartridgeResult::Refused, m_cartridge,
                                                         dlg.Outcome().line, {}, {}});
            result = BoxStatus{BoxPhase::TakeOutFailed, 0, dlg.Outcome().line, m_cartridge};
            SetStatus(result.phase, result.reason);
            break;
        case station::Act::CountReached:
            SetStatus(BoxPhase::CountReached);
            break;
        case station::Act::Write:
            break;  // Serve writes
    }
}

void CStationBox::AfterWrite(CLoaderDlg& dlg, station::Slot& slot) {
    if (!dlg.PortFailed()) return;
    // Cut by the device going away: it is opened again by its name.
    dlg.ClosePort();
    slot.unplugged = true;
    SetStatus(BoxPhase::Unplugged);
}

station::Seen CStationBox::Ask(CLoaderDlg& dlg, bool closed) {
    if (closed) {
        if (dlg.OpenSelectedPort(0) != 1) {
            // Said once while it stays.
            const std::string device = DevicePathFor(m_port);
            std::string cause = m_describeOpenFailure
                                    ? m_describeOpenFailure(dlg.OpenResult(), device, dlg.OpenFailureReason())
                                    : OpenFailureBox(dlg.OpenResult());
            if (cause != m_openFailure) {
                m_sink.BoxLog(m_index, "cannot open " + device + ": " + cause);
                m_openFailure = std::move(cause);
            }
            return {station::Sight::PortGone, 0};
        }
        m_openFailure.clear();
        // An adapter that holds every answer back: said each time it is plugged in.
        if (const auto timer = dlg.AdapterLatency(); timer && *timer > kSlowLatencyTimerMs) {
            m_sink.BoxLog(m_index, SlowAdapterText(m_port, *timer));
        }
    }
    return Poll(dlg);
}

station::Seen CStationBox::Poll(CLoaderDlg& dlg) {
    m_polling = true;
    m_pollLines.clear();
    dlg.IdentifyCartridge();
    m_loop.RunPending();
    m_polling = false;
    // A box asked this often says the same most of the time.
    if (m_pollLines != m_lastPollLines) {
        for (const std::string& line : m_pollLines) m_sink.BoxLog(m_index, line);
        m_lastPollLines = m_pollLines;
    }
    const TransferOutcome& outcome = dlg.Outcome();
    const CardJudgement judgement = outcome.identification.value_or(CardJudgement{});
    m_cartridge = judgement.cartridge;
    return station::See(judgement, outcome.reply ? (*outcome.reply)[1] : 0, dlg.PortFailed());
}

BoxStatus CStationBox::Write(CLoaderDlg& dlg) {
    CartridgeRecord record;
    SetStatus(BoxPhase::Writing);
    const auto start = Clock::now();
    dlg.OnDownload();
    bool finished = RunTransfer(dlg);
    record.writeSeconds = SecondsSince(start);
    record.cartridge = m_cartridge;
    TransferOutcome outcome = dlg.Outcome();
    std::string verifyLine;
    if (finished && outcome.end == TransferEnd::Completed && m_verify) {
        SetStatus(BoxPhase::Verifying);
        const auto verifyStart = Clock::now();
        dlg.OnVerify();
        finished = RunTransfer(dlg);
        record.verifySeconds = SecondsSince(verifyStart);
        outcome = dlg.Outcome();
        if (finished && outcome.end == TransferEnd::Completed) {
            verifyLine = VerifyLine(outcome);
            m_sink.BoxLog(m_index, verifyLine);
        }
    }

    if (!finished || outcome.end == TransferEnd::Cancelled) {
        record.result = CartridgeResult::Interrupted;
        record.failure = "interrupted";
    } else if (outcome.end != TransferEnd::Completed) {
        record.result = CartridgeResult::Failed;
        record.failure = outcome.line.empty() ? std::string("no answer") : outcome.line;
    } else if (!outcome.Succeeded()) {
        record.result = CartridgeResult::Failed;
        record.failure = verifyLine;
    }
    if (record.result != CartridgeResult::Good) m_sink.ReturnWrite();
    BoxStatus next;
    switch (record.result) {
        case CartridgeResult::Good:
            next.phase = BoxPhase::TakeOutGood;
            break;
        case CartridgeResult::Failed:
            next = BoxStatus{BoxPhase::TakeOutFailed, 0, record.failure, m_cartridge};
            break;
        case CartridgeResult::Interrupted:
        case CartridgeResult::Refused:
            next.phase = BoxPhase::Stopped;
            break;
    }
    // The counts first, so that the new state shows with them.
    m_sink.BoxCartridge(m_index, std::move(record));
    SetStatus(next.phase, next.reason);
    return next;
}

bool CStationBox::RunTransfer(CLoaderDlg& dlg) {
    const auto ended = [&dlg] { return dlg.Mode() == MODE_IDLE && !dlg.WorkerExists(); };
    m_loop.RunUntil([&] {
        // A worker that could not be started: end the transfer as the operator would.
        if (dlg.Mode() != MODE_IDLE && !dlg.WorkerExists()) dlg.OnExit();
        return Stopping() || ended();
    });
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
    m_status.percent = percent;
    m_sink.BoxStatusChanged(m_index, m_status);
}

void CStationBox::SetStatus(BoxPhase phase, std::string reason) {
    const BoxStatus status{phase, 0, std::move(reason), m_cartridge};
    if (SameStatus(status, m_status)) return;
    m_status = status;
    m_sink.BoxStatusChanged(m_index, m_status);
}
