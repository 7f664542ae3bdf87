#include "station/StationWindowController.h"

#include <utility>

#include "station/WindowPorts.h"
#include "words/StationTexts.h"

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
    m_imageLine = ImageLine(m_run->ImageName(), m_run->ImageSize(), m_run->Sha256());
    m_totals = {};
    m_count = setup->count;
    m_stopping = false;
    m_closeWhenEnded = false;
    m_troubleShown = false;
    m_started = std::chrono::steady_clock::now();
    CStation& station =
        m_run->MakeStation(*this, [this](std::function<void()> fn) { m_view.PostToUi(std::move(fn)); });
    m_view.RememberPorts(PortsToRemember(*setup));
    m_view.MakeTiles(m_run->Ports());
    m_view.ShowNotice({});
    m_view.ShowRunState(RunState::Running);
    ShowTotals();
    station.Start();
    return true;
}

bool CStationWindowController::StopAgreed() {
    if (!Writing()) return true;  // nothing would be cut
    return m_view.AskYesNo(kCutQuestion);
}

void CStationWindowController::RequestStop() {
    if (!m_run || m_stopping || !StopAgreed()) return;
    // The run may have ended while the question was open.
    if (m_run) StopBoxes();
}

bool CStationWindowController::RequestClose() {
    if (!m_run) return true;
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
    m_view.ShowNotice(SearchingNotice());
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

void CStationWindowController::Tick() {
    if (m_run) ShowTotals();
}

void CStationWindowController::ShowTotals() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
    m_view.ShowHeader(m_imageLine, TotalsLine(m_totals, elapsed.count()));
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

void CStationWindowController::StationEnded() {
    m_totals = m_run->Station().Totals();
    m_lastStatus = m_run->Station().ExitStatus();
    ShowTotals();
    // Not from inside the station's own call: once this has returned.
    m_view.PostToUi([this] { Ended(); });
}

void CStationWindowController::Ended() {
    m_run.reset();
    m_view.ShowRunState(RunState::Ready);
    // A run that ended on its own, with nothing else said: how it ended.
    if (!m_stopping && !m_troubleShown) {
        m_view.ShowNotice(m_count > 0 ? Say(StationText::CountReachedRunEnded, m_count)
                                      : std::string(Say(StationText::RunEnded)));
    }
    if (m_closeWhenEnded) {
        m_closeWhenEnded = false;
        m_view.CloseWindow();
    }
}
