#include "station/Station.h"

#include <algorithm>
#include <utility>

#include "app/KeepAwake.h"
#include "station/StationReport.h"

namespace {

constexpr int kStoppedDuringTransfer = 130;

const char* ResultName(CartridgeResult result) {
    switch (result) {
        case CartridgeResult::Good:
            return "good";
        case CartridgeResult::Failed:
            return "failed";
        case CartridgeResult::Interrupted:
            return "interrupted";
        case CartridgeResult::Refused:
            break;
    }
    return "not written";
}

}  // namespace

void CStation::Counts::Add(const Counts& other) {
    good += other.good;
    failed += other.failed;
    interrupted += other.interrupted;
    refused += other.refused;
}

CStation::CStation(StationSettings settings, std::string image, std::string sha256,
                   const std::vector<std::string>& ports, CConsole& console)
    : m_settings(std::move(settings)),
      m_image(std::move(image)),
      m_sha256(std::move(sha256)),
      m_console(console) {
    m_console.KeepRows(ports.size());
    for (const std::string& port : ports) {
        m_state.push_back(Box{port, "[" + port + "] ", {}, {}, false});
        m_portWidth = std::max(m_portWidth, port.size());
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        m_boxes.push_back(
            std::make_unique<CStationBox>(i, ports[i], m_image, m_settings.verify,
                                          m_settings.describeOpenFailure, *this));
    }
}

CStation::~CStation() = default;

int CStation::Run() {
    for (size_t i = 0; i < m_state.size(); ++i) ShowStatus(i, true);
    {
        // Also between cartridges: the next one may be put in at any moment.
        const CKeepAwake awake("a production station is writing cartridges");
        for (auto& box : m_boxes) box->Start();
        m_loop.RunUntil([this] { return m_ended == m_boxes.size(); });
        m_boxes.clear();  // every thread has ended: joins them
    }
    m_loop.RunPending();  // what they said last
    m_console.Hide();
    PrintSummary();
    if (m_interrupted) return m_stopStatus != 0 ? m_stopStatus : kStoppedDuringTransfer;
    const bool bad = m_troubled || std::any_of(m_state.begin(), m_state.end(), [](const Box& box) {
                         return box.counts.failed > 0 || box.counts.interrupted > 0;
                     });
    return bad ? 1 : 0;
}

// The boxes' threads hand everything to the main thread, in order.

void CStation::BoxLog(size_t box, std::string line) {
    m_loop.Post([this, box, line = std::move(line)] { m_console.Print(m_state[box].prefix, line); });
}

void CStation::BoxStatusChanged(size_t box, BoxStatus status) {
    m_loop.Post([this, box, status = std::move(status)] {
        const bool event = status.phase != m_state[box].status.phase ||
                           status.reason != m_state[box].status.reason;
        m_state[box].status = status;
        ShowStatus(box, event);
        if (status.phase == BoxPhase::ImageChanged) OnImageChanged();
    });
}

void CStation::Stop(int status) {
    m_loop.Post([this, status] { OnStop(status); });
}

void CStation::BoxCartridge(size_t box, CartridgeRecord record) {
    m_loop.Post([this, box, record = std::move(record)] { OnCartridge(box, record); });
}

void CStation::BoxEnded(size_t box) {
    m_loop.Post([this, box] {
        m_state[box].ended = true;
        ++m_ended;
        // A box ends on its own only when the image failed or changed.
        if (!m_stopping) m_troubled = true;
    });
}

bool CStation::ClaimWrite() {
    if (m_settings.count == 0) return true;
    uint64_t claimed = m_claimed.load();
    do {
        if (claimed >= m_settings.count) return false;
    } while (!m_claimed.compare_exchange_weak(claimed, claimed + 1));
    return true;
}

void CStation::ReturnWrite() {
    if (m_settings.count != 0) m_claimed.fetch_sub(1);
}

void CStation::OnCartridge(size_t box, const CartridgeRecord& record) {
    Counts& counts = m_state[box].counts;
    switch (record.result) {
        case CartridgeResult::Good:
            ++counts.good;
            ++m_good;
            break;
        case CartridgeResult::Failed:
            ++counts.failed;
            break;
        case CartridgeResult::Interrupted:
            ++counts.interrupted;
            m_interrupted = true;
            break;
        case CartridgeResult::Refused:
            ++counts.refused;
            break;
    }
    ShowStatus(box, false);
    if (!m_settings.report.empty()) {
        ReportEntry entry{UtcNowText(),         m_state[box].port,     m_image,
                          m_sha256,             record.cartridge,      ResultName(record.result),
                          record.failure,       record.writeSeconds,   record.verifySeconds};
        std::string error;
        if (!AppendReportLine(m_settings.report, ReportLine(entry), error)) {
            m_console.Error("cannot write the report " + m_settings.report + ": " + error);
            m_troubled = true;
        }
    }
    if (m_settings.count != 0 && m_good >= m_settings.count) StopAll();
}

void CStation::OnStop(int status) {
    if (m_stopStatus == 0) m_stopStatus = status;
    StopAll();
}

void CStation::OnImageChanged() {
    if (m_imageChanged) return;
    m_imageChanged = true;
    m_troubled = true;
    m_console.Error("the image " + m_image +
                    " has changed since the station started: no new cartridge is started");
    // A transfer under way ends as it would (it fails, as its blocks are no
    // longer the image's).
    for (auto& box : m_boxes) box->Retire();
}

void CStation::StopAll() {
    m_stopping = true;
    for (auto& box : m_boxes) box->Stop();
}

void CStation::ShowStatus(size_t box, bool event) {
    const Box& state = m_state[box];
    std::string port = state.port;
    if (m_console.Live()) port.resize(m_portWidth, ' ');
    std::string status = StatusText(state.status, m_console.Live());
    if (m_console.Live() && status.size() < 24) status.resize(24, ' ');
    m_console.SetRow(box, port + "  " + status + "  " + CountsText(state.counts), event);
}

std::string CStation::StatusText(const BoxStatus& status, bool live) {
    // Plain lines come once per state, so without the percentage.
    const std::string percent = live ? " " + std::to_string(status.percent) + " %" : "";
    switch (status.phase) {
        case BoxPhase::Starting:
            return "starting";
        case BoxPhase::PutIn:
            return "put in";
        case BoxPhase::Writing:
            return "writing" + percent;
        case BoxPhase::Verifying:
            return "verifying" + percent;
        case BoxPhase::TakeOutGood:
            return "take out ✓";
        case BoxPhase::TakeOutFailed:
            return "take out ✗ " + status.reason;
        case BoxPhase::NoAnswer:
            return "no answer ✗ " + status.reason;
        case BoxPhase::Unplugged:
            return "unplugged";
        case BoxPhase::CountReached:
            return "count reached, not written";
        case BoxPhase::ImageChanged:
            return "image changed ✗ " + status.reason;
        case BoxPhase::Failed:
            return "failed ✗ " + status.reason;
        case BoxPhase::Stopped:
            break;
    }
    return "stopped";
}

std::string CStation::CountsText(const Counts& counts) {
    std::string text = std::to_string(counts.good) + " good, " + std::to_string(counts.failed) +
                       " failed";
    if (counts.refused > 0) text += ", " + std::to_string(counts.refused) + " not written";
    if (counts.interrupted > 0) text += ", " + std::to_string(counts.interrupted) + " interrupted";
    return text;
}

void CStation::PrintSummary() {
    const std::string total = "total";
    const size_t width = std::max(m_portWidth, total.size());
    m_console.Print("", "summary:");
    Counts all;
    for (const Box& box : m_state) {
        std::string port = box.port;
        port.resize(width, ' ');
        m_console.Print("  ", port + "  " + CountsText(box.counts));
        all.Add(box.counts);
    }
    std::string name = total;
    name.resize(width, ' ');
    m_console.Print("  ", name + "  " + CountsText(all));
}
