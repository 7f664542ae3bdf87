#include "station/StationBox.h"

#include <chrono>
#include <utility>

#include "app/LoaderDlg.h"
#include "app/Texts.h"
#include "console/Verify.h"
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

void CStationBox::FinishAndStop() {
    m_finish.store(true);
    m_loop.Post([] {});
}

void CStationBox::Run() {
    {
        // Made on this thread: it is the controller's UI thread.
        CStationView view(
            m_loop, [this](const std::string& line) { OnLine(line); },
            [this](int percent) { OnProgress(percent); });
        CLoaderDlg dlg(view, m_port, m_port);
        ServeSlot(dlg);
        if (dlg.Mode() != MODE_IDLE) dlg.OnExit();
        dlg.JoinWorker();
    }
    m_sink.BoxEnded(m_index);
}

void CStationBox::ServeSlot(CLoaderDlg& dlg) {
    dlg.OpenImage(m_image);  // the image's lines, once
    if (!dlg.ImageOpen()) {
        SetStatus(BoxPhase::Failed, text::kCannotOpenFile);
        return;
    }
    dlg.ClearLog();

    station::SlotMemory memory;
    memory.unplugged = true;  // not opened yet
    while (!Ending()) {
        auto next = Clock::now() + station::kPollPeriod;
        if (ImageGone(dlg)) return;
        const station::SlotReading reading = Ask(dlg, memory.unplugged);
        // The one claim against the count, for a new cartridge to write only.
        const bool claimed = station::IsNewToWrite(memory, reading) && m_sink.ClaimWrite();
        station::Decision decision = station::Decide(memory, reading, claimed);
        CarryOut(dlg, decision);
        if (decision.status.phase == BoxPhase::Writing) {
            decision = station::DecideAfterWrite(decision.memory, Write(dlg));
            CarryOut(dlg, decision);
            if (!Stopping() && ImageGone(dlg)) return;
            next = Clock::now() + station::kPollPeriod;
        }
        memory = decision.memory;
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

void CStationBox::CarryOut(CLoaderDlg& dlg, const station::Decision& decision) {
    if (decision.handBackWrite) m_sink.ReturnWrite();
    // The counts first, so that the new state shows with them.
    if (decision.record) m_sink.BoxCartridge(m_index, *decision.record);
    if (decision.letGoOfPort) dlg.ClosePort();  // the device may come back only once it is let go
    SetStatus(decision.status);
}

station::SlotReading CStationBox::Ask(CLoaderDlg& dlg, bool closed) {
    if (closed) {
        if (dlg.OpenSelectedPort(0) != 1) {
            // Said once while it stays.
            const std::string device = DevicePathFor(m_port);
            std::string cause = m_describeOpenFailure
                                    ? m_describeOpenFailure(dlg.OpenFailure(), device, dlg.OpenFailureReason())
                                    : OpenFailureBox(dlg.OpenFailure());
            if (cause != m_openFailure) {
                m_sink.BoxLog(m_index, "cannot open " + device + ": " + cause);
                m_openFailure = std::move(cause);
            }
            return {station::SlotAnswer::PortGone, 0, m_cartridge, {}};
        }
        m_openFailure.clear();
        // An adapter that holds every answer back: said each time it is plugged in.
        if (const auto timer = dlg.AdapterLatency(); timer && *timer > kSlowLatencyTimerMs) {
            m_sink.BoxLog(m_index, SlowAdapterText(m_port, *timer));
        }
    }
    return Poll(dlg);
}

station::SlotReading CStationBox::Poll(CLoaderDlg& dlg) {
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
    return station::ReadSlot(judgement, outcome.reply ? (*outcome.reply)[1] : 0, dlg.PortFailed(), outcome.line);
}

station::WriteOutcome CStationBox::Write(CLoaderDlg& dlg) {
    station::WriteOutcome write;
    write.cartridge = m_cartridge;
    const auto start = Clock::now();
    dlg.OnDownload();
    write.finished = RunTransfer(dlg);
    write.writeSeconds = SecondsSince(start);
    write.last = dlg.Outcome();
    if (write.finished && write.last.end == TransferEnd::Completed && m_verify) {
        SetStatus(BoxPhase::Verifying);
        const auto verifyStart = Clock::now();
        dlg.OnVerify();
        write.finished = RunTransfer(dlg);
        write.verifySeconds = SecondsSince(verifyStart);
        write.last = dlg.Outcome();
        if (write.finished && write.last.end == TransferEnd::Completed) {
            write.verifyLine = VerifyLine(write.last);
            m_sink.BoxLog(m_index, write.verifyLine);
        }
    }
    write.portFailed = dlg.PortFailed();
    return write;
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
    SetStatus(BoxStatus{phase, 0, std::move(reason), m_cartridge});
}

void CStationBox::SetStatus(const BoxStatus& status) {
    if (SameStatus(status, m_status)) return;
    m_status = status;
    m_sink.BoxStatusChanged(m_index, m_status);
}
