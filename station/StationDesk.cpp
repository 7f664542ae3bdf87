#include "station/StationDesk.h"

#include <utility>

CStationDesk::CStationDesk(IStationDeskView& view) : m_view(view) {}

CStationDesk::~CStationDesk() {
    // The boxes stop and their threads end before the lines they use go.
    m_run.reset();
}

bool CStationDesk::Start(const DeskSetup& setup) {
    if (m_run) return false;
    RunSetup run{setup.image, setup.ports, setup.verify, setup.count, setup.report, DefaultReport::BesideImage,
                 setup.sim};
    RunStartProblem problem;
    m_run = CStationRun::Prepare(run, problem);
    if (!m_run) {
        m_view.ShowProblem(problem.text);
        return false;
    }
    m_imageLine = ImageLine(m_run->ImageName(), m_run->ImageSize(), m_run->Sha256());
    m_totals = {};
    m_started = std::chrono::steady_clock::now();
    CStation& station =
        m_run->MakeStation(*this, [this](std::function<void()> fn) { m_view.PostToUi(std::move(fn)); });
    m_view.MakeTiles(m_run->Ports());
    m_view.ShowNotice({});
    m_view.SetRunning(true);
    ShowTotals();
    station.Start();
    return true;
}

void CStationDesk::Stop() {
    if (m_run) m_run->Station().Stop(0);
}

void CStationDesk::Tick() {
    if (m_run) ShowTotals();
}

void CStationDesk::ShowTotals() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
    m_view.ShowHeader(m_imageLine, TotalsLine(m_totals, elapsed.count()));
}

void CStationDesk::BoxChanged(size_t box, const BoxState& state, bool) {
    m_view.ShowTile(box, LookOf(state));
}

void CStationDesk::BoxCartridge(size_t, const CartridgeRecord& record) {
    m_totals = m_run->Station().Totals();
    ShowTotals();
    // The box wants this cartridge taken out.
    if (record.result == CartridgeResult::Good) {
        m_view.PlaySound(true);
    } else if (record.result != CartridgeResult::Interrupted) {
        m_view.PlaySound(false);
    }
}

void CStationDesk::StationProblem(const std::string& text) {
    m_view.ShowNotice(text);
}

void CStationDesk::StationEnded() {
    m_totals = m_run->Station().Totals();
    m_lastStatus = m_run->Station().ExitStatus();
    ShowTotals();
    // Not from inside the station's own call: once this has returned.
    m_view.PostToUi([this] {
        m_run.reset();
        m_view.SetRunning(false);
    });
}
