/*
 * Runs a set of boxes as one production run and gathers what they report. The boxes call the sink
 * methods from their own threads; all but the write claims are posted to the UI thread, where
 * m_state, the counts and the stop flags change without a lock. ClaimWrite and ReturnWrite work at
 * once on an atomic counter. The run ends when the last box has posted its end: the boxes are
 * joined, the report is flushed, then StationEnded is told.
 */
#include "station/Station.h"

#include <algorithm>
#include <utility>

#include "station/StationReport.h"
#include "words/StationTexts.h"
#include "words/SystemTexts.h"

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

CStation::CStation(StationSettings settings, std::string image, std::string sha256,
                   const std::vector<std::string>& ports, IStationEvents& events, PostToUi post)
    : m_settings(std::move(settings)),
      m_image(std::move(image)),
      m_sha256(std::move(sha256)),
      m_events(events),
      m_post(std::move(post)) {
    // An empty report path means no writer, and the code below tests m_report for that.
    if (!m_settings.report.empty()) {
        m_report = std::make_shared<CReportWriter>(m_settings.report, m_post);
        m_report->Listen([this](const ReportNews& news) { m_events.ReportChanged(news); });
    }
    for (size_t i = 0; i < ports.size(); ++i) {
        // One index ties a port to its state, its box and the `box` argument of the callbacks, so
        // both vectors keep the order of `ports`.
        m_state.push_back(BoxState{ports[i], {}, {}, {}, false});
        m_boxes.push_back(std::make_unique<CStationBox>(i, ports[i], m_image, m_settings.verify,
                                                        m_settings.describeOpenFailure, *this));
    }
}

CStation::~CStation() {
    // The writer may go on without the station: its news is no longer ours.
    if (m_report) m_report->Listen({});
}

void CStation::Start() {
    if (m_started) return;
    m_started = true;
    // The front end hears the first states before a box thread runs. With no ports nothing would
    // post an end, so Finish is called from here.
    for (size_t i = 0; i < m_state.size(); ++i) m_events.BoxChanged(i, m_state[i], true);
    if (m_settings.reportMended) m_events.ReportChanged(*m_settings.reportMended);
    m_awake.emplace(std::string(Say(SystemText::StationWriting)).c_str());
    for (auto& box : m_boxes) box->Start();
    if (m_boxes.empty()) {
        m_awake.reset();
        Finish();
    }
}

BoxCounts CStation::Totals() const {
    BoxCounts all;
    for (const BoxState& box : m_state) all.Add(box.counts);
    return all;
}

bool CStation::Writing() const {
    return std::any_of(m_state.begin(), m_state.end(), [](const BoxState& box) {
        return !box.ended &&
               (box.status.phase == BoxPhase::Writing || box.status.phase == BoxPhase::Verifying);
    });
}

// The order of the tests is the rule: unwritten lines outrank a cut transfer, which outranks
// failures. One unwritten line after a stop with status 5 still gives kReportUnwritten.
int CStation::ExitStatus() const {
    // The report is the only record of what was written.
    if (m_report && m_report->Unwritten() > 0) return kReportUnwritten;
    if (m_interrupted) return m_stopStatus != 0 ? m_stopStatus : kStoppedDuringTransfer;
    const bool bad = m_troubled || std::any_of(m_state.begin(), m_state.end(), [](const BoxState& box) {
                         return box.counts.failed > 0 || box.counts.interrupted > 0;
                     });
    return bad ? 1 : 0;
}

// The boxes' threads hand everything to the UI thread, in order.

void CStation::BoxLog(size_t box, std::string line) {
    m_post([this, box, line = std::move(line)] { m_events.BoxLine(box, line); });
}

void CStation::BoxStatusChanged(size_t box, BoxStatus status) {
    m_post([this, box, status = std::move(status)] {
        BoxState& state = m_state[box];
        // Compared before the old status is overwritten. A step from 40 to 41 percent in one phase
        // is passed on with `event` false.
        const bool event = status.phase != state.status.phase || status.reason != state.status.reason;
        state.status = status;
        // The tile names the cartridge in the slot, none while it is empty.
        if (status.phase == BoxPhase::PutIn) {
            state.cartridge.clear();
        } else if (!status.cartridge.empty()) {
            state.cartridge = status.cartridge;
        }
        m_events.BoxChanged(box, state, event);
        if (status.phase == BoxPhase::ImageChanged) OnImageChanged();
    });
}

void CStation::Stop(int status) {
    m_post([this, status] { OnStop(status); });
}

void CStation::BoxCartridge(size_t box, CartridgeRecord record) {
    m_post([this, box, record = std::move(record)] { OnCartridge(box, record); });
}

void CStation::BoxEnded(size_t box) {
    // The box's last word: once every box has said it, nothing more comes.
    m_post([this, box] {
        m_state[box].ended = true;
        ++m_ended;
        // A box ends on its own only when the image failed or changed.
        if (!m_stopping) m_troubled = true;
        if (m_ended < m_state.size()) return;
        m_boxes.clear();  // every thread has ended: joins them
        m_awake.reset();
        // The last lines (a cut cartridge's) tried before the end is told.
        if (m_report) {
            // Finish comes back as another call on the UI thread, after the lines still queued
            // have had a try.
            m_report->Flush([this] { Finish(); });
        } else {
            Finish();
        }
    });
}

void CStation::Finish() {
    m_finished = true;
    m_events.StationEnded();
}

station::WriteClaim CStation::ClaimWrite() {
    using station::WriteClaim;
    const bool counted = m_settings.count != 0;
    // Tested before the report, so that a reached count is the answer even while lines are held.
    if (counted && m_claimed.load() >= m_settings.count) return WriteClaim::CountReached;
    if (m_report && m_report->Held()) {
        // A cartridge waits for the report: it is tried again soon.
        m_report->TryAgainSoon();
        return WriteClaim::ReportHeld;
    }
    if (!counted) return WriteClaim::Granted;
    uint64_t claimed = m_claimed.load();
    // With a count of 5 and 4 claimed, two boxes may both read 4. One moves it to 5; the other's
    // exchange fails, reloads 5 and gets CountReached, so the limit is not passed.
    do {
        if (claimed >= m_settings.count) return WriteClaim::CountReached;
    } while (!m_claimed.compare_exchange_weak(claimed, claimed + 1));
    return WriteClaim::Granted;
}

void CStation::ReturnWrite() {
    // Without a count nothing was claimed, and subtracting from zero would wrap the unsigned
    // counter.
    if (m_settings.count != 0) m_claimed.fetch_sub(1);
}

void CStation::OnCartridge(size_t box, const CartridgeRecord& record) {
    BoxState& state = m_state[box];
    BoxCounts& counts = state.counts;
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
    if (!record.cartridge.empty()) state.cartridge = record.cartridge;
    m_events.BoxChanged(box, state, false);
    if (m_report) {
        // Stamped as the record is handled on the UI thread, not when the box finished.
        const ReportEntry entry{UtcNowText(),
                          state.port,
                          m_image,
                          m_sha256,
                          record.cartridge,
                          ResultName(record.result),
                          FailureLine(record.failure),
                          record.writeSeconds,
                          record.verifySeconds,
                          std::string(FailureToken(record.failure))};
        m_report->Write(ReportLine(entry));
    }
    m_events.BoxCartridge(box, record);
    // Comes after the report line is queued, so the last good cartridge is handed to the writer
    // before the boxes are told to stop.
    if (m_settings.count != 0 && m_good >= m_settings.count) StopAll();
}

void CStation::OnStop(int status) {
    // The first nonzero status stays: stops with 0, 5 and 7 leave 5.
    if (m_stopStatus == 0) m_stopStatus = status;
    StopAll();
}

void CStation::OnImageChanged() {
    // Several boxes may notice the same change; the problem is told once.
    if (m_imageChanged) return;
    m_imageChanged = true;
    m_troubled = true;
    m_events.StationProblem(Say(StationText::ImageChangedSinceStart, m_image));
    // A transfer under way ends as it would (it fails, as its blocks are no
    // longer the image's).
    for (auto& box : m_boxes) box->FinishAndStop();
}

void CStation::StopAll() {
    // Set before the boxes are stopped, so that BoxEnded does not take their ends for trouble.
    m_stopping = true;
    for (auto& box : m_boxes) box->Stop();
}
