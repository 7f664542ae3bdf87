#include "station/StationBox.h"

#include <chrono>
#include <utility>

#include "core/LoaderEventQueue.h"
#include "core/LoaderWords.h"
#include "core/PortWords.h"
#include "core/WriteRun.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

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
        // Made on this thread: it is the loader's owner, and runs m_loop.
        const PostToOwner post = [this](std::function<void()> fn) { m_loop.Post(std::move(fn)); };
        CLoaderEventQueue events(*this, post);
        CLoader loader(events, post);
        Serve(loader);
        loader.Cancel();
        loader.JoinWorker();
        m_loop.RunPending();
    }
    m_sink.BoxEnded(m_index);
}

void CStationBox::Serve(CLoader& loader) {
    loader.OpenImage(m_image);  // the image's lines, once
    m_loop.RunPending();
    if (!loader.ImageOpen()) {
        SetStatus(BoxPhase::Failed, LineText(LineOf(LineKind::CannotOpenFile)));
        return;
    }

    station::Slot slot;
    slot.unplugged = true;  // not opened yet
    BoxStatus result;       // what the last cartridge came to, shown while it stays
    while (!Ending()) {
        auto next = Clock::now() + station::kPollPeriod;
        if (ImageGone(loader)) return;
        const station::Seen seen = Ask(loader, slot.unplugged);
        station::Decision decision =
            station::Decide(slot, seen, [this] { return m_sink.ClaimWrite(); });
        if (decision.act == station::Act::Write) {
            result = Write(loader);
            if (!Stopping()) {
                AfterWrite(loader, decision.slot);
                if (ImageGone(loader)) return;
            }
            next = Clock::now() + station::kPollPeriod;
        } else {
            Show(loader, decision.act, result);
        }
        slot = decision.slot;
        m_loop.RunUntil([this] { return Ending(); },
                        std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()));
    }
    SetStatus(BoxPhase::Stopped);
}

bool CStationBox::ImageGone(const CLoader& loader) {
    if (!loader.ImageChanged()) return false;
    SetStatus(BoxPhase::ImageChanged, LineText(LineOf(LineKind::ImageChanged)));
    return true;
}

void CStationBox::Show(CLoader& loader, station::Act act, BoxStatus& result) {
    switch (act) {
        case station::Act::Unplugged:
            loader.ClosePort();  // the device may come back only once it is let go
            SetStatus(BoxPhase::Unplugged);
            break;
        case station::Act::NoAnswer:
            SetStatus(BoxPhase::NoAnswer, loader.Outcome().line);
            break;
        case station::Act::PutIn:
            SetStatus(BoxPhase::PutIn);
            break;
        case station::Act::TakeOut:
            SetStatus(result.phase, result.reason);
            break;
        case station::Act::Refuse:
            m_sink.BoxCartridge(m_index, CartridgeRecord{CartridgeResult::Refused, m_cartridge,
                                                         loader.Outcome().line, {}, {}});
            result = BoxStatus{BoxPhase::TakeOutFailed, 0, loader.Outcome().line, m_cartridge};
            SetStatus(result.phase, result.reason);
            break;
        case station::Act::CountReached:
            SetStatus(BoxPhase::CountReached);
            break;
        case station::Act::Write:
            break;  // Serve writes
    }
}

void CStationBox::AfterWrite(CLoader& loader, station::Slot& slot) {
    if (!loader.PortFailed()) return;
    // Cut by the device going away: it is opened again by its name.
    loader.ClosePort();
    slot.unplugged = true;
    SetStatus(BoxPhase::Unplugged);
}

station::Seen CStationBox::Ask(CLoader& loader, bool closed) {
    if (closed) {
        std::string reason;
        const PortOpenFailure failure = loader.OpenPort(m_port, &reason);
        if (failure != PortOpenFailure::None) {
            // Said once while it stays.
            const std::string device = DevicePathFor(m_port);
            std::string cause = m_describeOpenFailure ? m_describeOpenFailure(failure, device, reason)
                                                      : OpenFailureBox(failure);
            if (cause != m_openFailure) {
                m_sink.BoxLog(m_index, "cannot open " + device + ": " + cause);
                m_openFailure = std::move(cause);
            }
            return {station::Sight::PortGone, 0};
        }
        m_openFailure.clear();
        // An adapter that holds every answer back: said each time it is plugged in.
        if (const auto timer = AdapterLatencyTimer(m_port); timer && *timer > kSlowLatencyTimerMs) {
            m_sink.BoxLog(m_index, SlowAdapterText(m_port, *timer));
        }
    }
    return Poll(loader);
}

station::Seen CStationBox::Poll(CLoader& loader) {
    m_polling = true;
    m_pollLines.clear();
    loader.IdentifyCartridge();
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
    return station::See(judgement, outcome.reply ? (*outcome.reply)[1] : 0, loader.PortFailed());
}

BoxStatus CStationBox::Write(CLoader& loader) {
    CartridgeRecord record;
    SetStatus(BoxPhase::Writing);
    CWriteRun run(loader, m_verify);
    m_write = &run;
    run.Start();
    const bool finished = RunTransfer(run);
    m_write = nullptr;
    const WriteRunEnd& end = run.End();
    if (end.verifyLine) m_sink.BoxLog(m_index, *end.verifyLine);
    record.writeSeconds = end.writeSeconds;
    record.verifySeconds = end.verifySeconds;
    record.cartridge = m_cartridge;
    if (!finished || end.result == WriteResult::Interrupted) {
        record.result = CartridgeResult::Interrupted;
        record.failure = "interrupted";
    } else if (end.result == WriteResult::Failed) {
        record.result = CartridgeResult::Failed;
        record.failure = end.failure;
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

bool CStationBox::RunTransfer(CWriteRun& run) {
    m_loop.RunUntil([&] { return Stopping() || run.Done(); });
    if (run.Done()) return true;
    run.Cancel();         // cancels as "退出" does: the box gets 8F 01
    m_loop.RunPending();  // the abort line and the transfer's end
    return run.Done();
}

void CStationBox::Line(const LogLine& line) {
    m_unshown.push_back(LineText(line));
}

void CStationBox::ShowLines() {
    for (const std::string& line : m_unshown) OnLine(line);
    m_unshown.clear();
}

void CStationBox::Progress(TransferMode, int percent) {
    OnProgress(percent);
}

void CStationBox::TransferEnded(const TransferOutcome& outcome) {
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

void CStationBox::SetStatus(BoxPhase phase, std::string reason) {
    const BoxStatus status{phase, 0, std::move(reason), m_cartridge};
    if (SameStatus(status, m_status)) return;
    m_status = status;
    m_sink.BoxStatusChanged(m_index, m_status);
}
