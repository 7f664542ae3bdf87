/*
 * Serves one port on a thread of its own: ask the slot, decide, carry out the decision, write when
 * told to, and keep the resulting memory for the next round. The loader's events are queued on
 * m_loop and reach the handlers below as this thread runs that loop, so state such as m_polling,
 * m_write and m_status needs no lock. Stop and FinishAndStop may come from another thread; they
 * set a flag and post an empty call to wake the loop. What the station must know goes to m_sink.
 */
#include "station/StationBox.h"

#include <chrono>
#include <utility>

#include "core/LoaderEventQueue.h"
#include "core/LoaderWords.h"
#include "core/PortProblem.h"
#include "core/PortWords.h"
#include "core/WriteRun.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"
#include "words/StationTexts.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cartridge name is left out: a status that differs in the name alone counts as the same.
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
    // Not joinable when Start was never called.
    if (m_thread.joinable()) m_thread.join();
}

void CStationBox::Start() {
    m_thread = std::thread([this] { Run(); });
}

void CStationBox::Stop() {
    m_stop.store(true);
    m_loop.Post([] {});  // wakes the box's loop
}

// Sets a flag apart from m_stop: Stop cuts a transfer, while this lets it end before the box
// leaves its loop.
void CStationBox::FinishAndStop() {
    m_finish.store(true);
    m_loop.Post([] {});
}

void CStationBox::Run() {
    {
        // Made on this thread: it is the loader's owner, and runs m_loop.
        const PostToUi post = [this](std::function<void()> fn) { m_loop.Post(std::move(fn)); };
        CLoaderEventQueue events(*this, post);
        CLoader loader(events, post);
        ServeSlot(loader);
        // The loader is cancelled and its worker joined before the last queued events are
        // delivered, while the objects they refer to still exist. The scope then closes, so
        // BoxEnded is sent with the loader gone.
        loader.Cancel();
        loader.JoinWorker();
        m_loop.RunPending();
    }
    m_sink.BoxEnded(m_index);
}

void CStationBox::ServeSlot(CLoader& loader) {
    loader.OpenImage(m_image);  // the image's lines, once
    // Delivers the queued lines of the image before the result is judged.
    m_loop.RunPending();
    if (!loader.ImageOpen()) {
        SetStatus(BoxPhase::Failed, Failure::Of(LineOf(LineKind::CannotOpenFile)));
        return;
    }

    station::SlotMemory memory;
    memory.unplugged = true;  // not opened yet
    while (!Ending()) {
        // Counted from the start of the round, so time spent asking shortens the wait: of a 500 ms
        // period, an answer taking 120 ms would leave 380 ms.
        auto next = Clock::now() + station::kPollPeriod;
        if (ImageGone(loader)) return;
        const station::SlotReading reading = Ask(loader, memory.unplugged);
        // The one claim, for a new cartridge to write only.
        const station::WriteClaim claim =
            station::IsNewToWrite(memory, reading) ? m_sink.ClaimWrite() : station::WriteClaim::Granted;
        station::Decision decision = station::Decide(memory, reading, claim);
        CarryOut(loader, decision);
        // CarryOut has already set the Writing status here, which OnProgress needs before it lets
        // percentages through. The memory of the first decision feeds the one after the write.
        if (decision.status.phase == BoxPhase::Writing) {
            decision = station::DecideAfterWrite(decision.memory, Write(loader));
            CarryOut(loader, decision);
            // During a stop the box ends as Stopped, not as ImageChanged.
            if (!Stopping() && ImageGone(loader)) return;
            next = Clock::now() + station::kPollPeriod;
        }
        memory = decision.memory;
        m_loop.RunUntil([this] { return Ending(); },
                        std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
    }
    SetStatus(BoxPhase::Stopped);
}

bool CStationBox::ImageGone(const CLoader& loader) {
    if (!loader.ImageChanged()) return false;
    SetStatus(BoxPhase::ImageChanged, Failure::Of(LineOf(LineKind::ImageChanged)));
    return true;
}

void CStationBox::CarryOut(CLoader& loader, const station::Decision& decision) {
    if (decision.handBackWrite) m_sink.ReturnWrite();
    // The counts first, so that the new state shows with them.
    if (decision.record) m_sink.BoxCartridge(m_index, *decision.record);
    if (decision.letGoOfPort) loader.ClosePort();  // the device may come back only once it is let go
    SetStatus(decision.status);
}

station::SlotReading CStationBox::Ask(CLoader& loader, bool closed) {
    if (closed) {
        std::string reason;
        const PortOpenResult failure = loader.OpenPort(m_port, &reason);
        if (failure != PortOpenResult::Opened) {
            // Said once while it stays.
            const std::string device = DevicePathFor(m_port);
            std::string cause = m_describeOpenFailure ? m_describeOpenFailure(failure, device, reason)
                                                      : OpenFailureBox(failure);
            // Comparing with the last cause keeps a port that stays shut from logging the same
            // line each round; a successful open clears it, so a later failure is told again.
            if (cause != m_openFailure) {
                m_sink.BoxLog(m_index, Say(StationText::CannotOpen, device, cause));
                m_openFailure = std::move(cause);
            }
            return {station::SlotAnswer::PortGone, 0, m_cartridge, {}};
        }
        m_openFailure.clear();
        // An adapter that holds every answer back: said each time it is plugged in.
        if (const auto timer = AdapterLatencyTimer(m_port); timer && *timer > kSlowLatencyTimerMs) {
            m_sink.BoxLog(m_index, SlowAdapterText(m_port, *timer));
        }
    }
    return Poll(loader);
}

station::SlotReading CStationBox::Poll(CLoader& loader) {
    m_polling = true;
    m_pollLines.clear();
    loader.IdentifyCartridge();
    // Queued lines must arrive while m_polling is set, or OnLine would log them directly.
    m_loop.RunPending();
    m_polling = false;
    // A box asked this often says the same most of the time.
    if (m_pollLines != m_lastPollLines) {
        for (const std::string& line : m_pollLines) m_sink.BoxLog(m_index, line);
        m_lastPollLines = m_pollLines;
    }
    const TransferOutcome& outcome = loader.Outcome();
    const CardJudgement judgement = outcome.identification.value_or(CardJudgement{});
    m_cartridge = CartridgeName(judgement);
    return station::ReadSlot(judgement, outcome.reply ? (*outcome.reply)[1] : 0, loader.PortFailed(), outcome.failure);
}

station::WriteOutcome CStationBox::Write(CLoader& loader) {
    station::WriteOutcome write;
    write.cartridge = m_cartridge;
    CWriteRun run(loader, m_verify);
    // Set before Start and cleared before `run` goes out of scope, as TransferEnded uses the
    // pointer.
    m_write = &run;
    run.Start();
    write.finished = RunTransfer(run);
    m_write = nullptr;
    write.run = run.End();
    if (write.run.verifyLine) m_sink.BoxLog(m_index, *write.run.verifyLine);
    write.portFailed = loader.PortFailed();
    return write;
}

bool CStationBox::RunTransfer(CWriteRun& run) {
    m_loop.RunUntil([&] { return Stopping() || run.Done(); });
    // A transfer that finished as the stop came counts as finished and is not cancelled.
    if (run.Done()) return true;
    run.Cancel();         // cancels as "退出" does: the box gets 8F 01
    m_loop.RunPending();  // the abort line and the transfer's end
    return run.Done();
}

void CStationBox::Line(const LogLine& line) {
    m_unshown.push_back(LineText(line));
}

// Line keeps the texts until this call, which hands them on in the order received.
void CStationBox::ShowLines() {
    for (const std::string& line : m_unshown) OnLine(line);
    m_unshown.clear();
}

void CStationBox::Progress(TransferMode, int percent) {
    OnProgress(percent);
}

void CStationBox::TransferEnded(const TransferOutcome& outcome) {
    // The write has ended and the run goes on to read back: the new status starts at 0 percent, so
    // OnProgress counts up afresh.
    if (m_write != nullptr && !m_write->OnTransferEnded(outcome) && m_write->Phase() == WritePhase::Verifying) {
        SetStatus(BoxPhase::Verifying);
    }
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

void CStationBox::SetStatus(BoxPhase phase, Failure reason) {
    SetStatus(BoxStatus{phase, 0, std::move(reason), m_cartridge});
}

void CStationBox::SetStatus(const BoxStatus& status) {
    // The loop sets a status each round; an unchanged one is dropped here, so a slot that stays as
    // it was sends nothing.
    if (SameStatus(status, m_status)) return;
    m_status = status;
    m_sink.BoxStatusChanged(m_index, m_status);
}
