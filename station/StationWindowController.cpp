#include "station/StationWindowController.h"

#include <utility>

#include "station/StationWords.h"
#include "station/WindowPorts.h"
#include "words/WindowTexts.h"

CStationWindowController::CStationWindowController(IStationWindowView& view)
    : m_view(view), m_search([this](std::function<void()> fn) { m_view.PostToUi(std::move(fn)); }) {}

CStationWindowController::~CStationWindowController() {
    // The boxes stop and their threads end before the lines they use go.
    m_run.reset();
}

bool CStationWindowController::Start() {
    if (m_run) return false;
    if (m_search.Running()) {
        m_startWhenFound = true;
        return false;
    }
    // The last run's kept lines first: no new run until a file took them.
    if (m_keptReport && m_keptReport->Unwritten() > 0) {
        m_view.ShowProblem(KeptLinesText(WindowText::KeptFromLastRun));
        return false;
    }
    m_keptReport.reset();
    std::optional<RunSetup> setup = m_view.ReadSetup();
    if (!setup) return false;
    setup->defaultReport = DefaultReport::BesideImage;
    RunStartProblem problem;
    std::unique_ptr<CStationRun> run = CStationRun::Prepare(*setup, problem);
    if (!run) {
        m_view.ShowProblem(problem.text);
        return false;
    }
    m_run = std::move(run);
    m_imageText = ImageLine(m_run->ImageName(), m_run->ImageSize(), m_run->Sha256());
    m_verify = setup->verify;
    m_imageLine = SetupLine(m_imageText, m_verify, setup->count, m_run->Report());
    m_totals = {};
    m_count = setup->count;
    m_stopping = false;
    m_closeWhenEnded = false;
    m_troubleShown = false;
    m_started = std::chrono::steady_clock::now();
    m_endedAt.reset();
    CStation& station =
        m_run->MakeStation(*this, [this](std::function<void()> fn) { m_view.PostToUi(std::move(fn)); });
    m_view.RememberPorts(PortsToRemember(*setup));
    m_view.MakeTiles(m_run->Ports());
    m_view.ShowNotice({});
    m_view.ShowReportHeld(false);
    m_view.ShowRunState(RunState::Running);
    ShowTotals();
    station.Start();
    return true;
}

bool CStationWindowController::StopAgreed() {
    if (!Writing()) return true;  // nothing would be cut
    return m_view.AskYesNo(std::string(Say(WindowText::CutQuestion)));
}

void CStationWindowController::RequestStop() {
    if (!m_run || m_stopping || !StopAgreed()) return;
    // The run may have ended while the question was open.
    if (m_run) StopBoxes();
}

bool CStationWindowController::RequestClose() {
    if (!m_run) {
        // The last run's kept lines are lost only when the operator says so.
        return !m_keptReport || m_keptReport->Unwritten() == 0 ||
               m_view.AskYesNo(KeptLinesText(WindowText::LoseLinesQuestion));
    }
    if (!m_stopping && !StopAgreed()) return false;
    if (!m_run) return true;  // it ended while the question was open
    m_closeWhenEnded = true;
    StopBoxes();
    return false;
}

void CStationWindowController::Stop() {
    if (m_run) StopBoxes();
}

void CStationWindowController::StopBoxes() {
    if (m_stopping) return;
    m_stopping = true;
    m_view.ShowRunState(RunState::Stopping);
    m_run->Station().Stop(0);
}

void CStationWindowController::FindBoxes() {
    if (m_run || m_search.Running()) return;
    m_view.ShowSearching(true);
    m_view.ShowNotice(std::string(Say(WindowText::Searching)));
    m_search.Start([this](const std::vector<PortAnswer>& answers) {
        m_view.ShowSearching(false);
        m_view.CheckPorts(AnsweringPorts(answers));
        m_view.ShowNotice(SearchNotice(answers));
        if (m_startWhenFound) {
            m_startWhenFound = false;
            Start();
        }
    });
}

void CStationWindowController::ChooseOtherReport() {
    CReportWriter* report = Report();
    if (report == nullptr || !report->Held()) return;
    const std::optional<std::string> path = m_view.ChooseReportFile(report->Path());
    // The lines may have gone into their file while the chooser was open.
    report = Report();
    if (!path || path->empty() || report == nullptr) return;
    report->MoveTo(*path);
    if (m_run) m_imageLine = SetupLine(m_imageText, m_verify, m_count, *path);
    ShowTotals();
}

size_t CStationWindowController::UnwrittenLines() const {
    const CReportWriter* report = Report();
    return report != nullptr ? report->Unwritten() : 0;
}

CReportWriter* CStationWindowController::Report() const {
    if (m_run) return m_run->Station().Report().get();
    return m_keptReport.get();
}

std::string CStationWindowController::KeptLinesText(WindowText id) const {
    const CReportWriter* report = Report();
    if (report == nullptr) return {};
    return Say(id, report->Unwritten(), report->Path(), report->Reason());
}

void CStationWindowController::Tick() {
    if (m_run) ShowTotals();
}

void CStationWindowController::ShowTotals() {
    const auto now = m_endedAt.value_or(std::chrono::steady_clock::now());
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_started);
    std::string totals = TotalsLine(m_totals, elapsed.count());
    // Lines held for the report, in the line that is read from afar.
    if (const CReportWriter* report = Report(); report != nullptr && report->Held()) {
        totals += "  " + Say(WindowText::LinesKept, report->Unwritten());
    }
    m_view.ShowHeader(m_imageLine, totals);
}

void CStationWindowController::BoxChanged(size_t box, const BoxState& state, bool) {
    m_view.ShowTile(box, TileContentOf(state));
}

void CStationWindowController::BoxCartridge(size_t, const CartridgeRecord& record) {
    m_totals = m_run->Station().Totals();
    ShowTotals();
    // The box wants this cartridge taken out.
    if (record.result == CartridgeResult::Good) {
        m_view.PlaySound(true);
    } else if (record.result != CartridgeResult::Interrupted) {
        m_view.PlaySound(false);
    }
}

void CStationWindowController::StationProblem(const std::string& text) {
    m_troubleShown = true;
    m_view.ShowNotice(text);
}

void CStationWindowController::ReportChanged(const ReportNews& news) {
    m_troubleShown = true;
    m_view.ShowNotice(ReportNewsText(news));
    const CReportWriter* report = Report();
    m_view.ShowReportHeld(report != nullptr && report->Held());
    ShowTotals();
    // The last run's lines are in a file now: nothing is kept any more (the
    // writer goes once its news, this call, is over).
    if (!m_run && news.kind == ReportNews::Kind::Written) {
        m_view.PostToUi([this] {
            if (m_keptReport && m_keptReport->Unwritten() == 0) m_keptReport.reset();
        });
    }
}

void CStationWindowController::StationEnded() {
    m_totals = m_run->Station().Totals();
    m_lastStatus = m_run->Station().ExitStatus();
    m_endedAt = std::chrono::steady_clock::now();
    ShowTotals();
    // Not from inside the station's own call: once this has returned.
    m_view.PostToUi([this] { Ended(); });
}

void CStationWindowController::Ended() {
    const std::shared_ptr<CReportWriter> report = m_run->Station().Report();
    m_run.reset();
    // Lines that no file took stay with the window until one does.
    if (report && report->Unwritten() > 0) {
        m_keptReport = report;
        m_keptReport->Listen([this](const ReportNews& news) { ReportChanged(news); });
        m_view.ShowNotice(KeptLinesText(WindowText::KeptFromLastRun));
        m_troubleShown = true;
    }
    m_view.ShowRunState(RunState::Ready);
    // A run that ended on its own, with nothing else said: how it ended.
    if (!m_stopping && !m_troubleShown) {
        m_view.ShowNotice(m_count > 0 ? Say(WindowText::CountReached, m_count)
                                      : std::string(Say(WindowText::RunEnded)));
    }
    if (m_closeWhenEnded) {
        m_closeWhenEnded = false;
        if (m_keptReport && !m_view.AskYesNo(KeptLinesText(WindowText::LoseLinesQuestion))) return;
        m_view.CloseWindow();
    }
}
