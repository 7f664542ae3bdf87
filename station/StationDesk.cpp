/*
 * Checks a set-up, builds the station from it and turns the station's events into tiles, header
 * lines, sounds and notices. In Start, each step that can refuse the run comes before the station
 * is built. From then on m_station stands for the run, until the task that StationEnded posts lets
 * it go. The totals are a copy taken at each cartridge, which Tick draws again with a fresh time.
 */
#include "station/StationDesk.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/LogTime.h"
#include "files/Sha256.h"
#include "core/PortProblem.h"
#include "text/Utf8Path.h"
#include "station/StationReport.h"

CStationDesk::CStationDesk(IStationDeskView& view) : m_view(view) {}

CStationDesk::~CStationDesk() {
    // The boxes stop and their threads end before the lines they use go.
    m_station.reset();
    m_sim.reset();
}

bool CStationDesk::Start(const DeskSetup& setup) {
    // A run holds m_station until its boxes have ended, so a start during a stop is refused too.
    if (m_station) return false;
    std::error_code error;
    const std::filesystem::path image = std::filesystem::absolute(PathFromUtf8(setup.image), error);
    std::string sha256;
    // Asked only when absolute() worked: a successful file_size clears the error and would hide
    // the earlier failure.
    const uint64_t size = error ? 0 : static_cast<uint64_t>(std::filesystem::file_size(image, error));
    if (setup.image.empty() || error || !CSha256::OfFile(Utf8FromPath(image), sha256)) {
        m_view.ShowProblem("cannot read the image " + setup.image);
        return false;
    }
    std::vector<std::string> ports = setup.ports;
    if (ports.empty() && !setup.sim.enabled) {
        m_view.ShowProblem("no port is checked: check the ports of the boxes to use");
        return false;
    }
    m_report = setup.report;
    if (m_report.empty()) {
        std::tm today{};
        ToLocalTime(std::time(nullptr), &today);
        m_report = DefaultReportPath(Utf8FromPath(image), today);
    }
    std::string reason;
    // The empty line adds nothing but opens the file, or creates it, so a path that cannot be
    // written is refused before a box starts.
    if (!AppendReportLine(m_report, {}, reason)) {
        m_view.ShowProblem("cannot write the report " + m_report + ": " + reason);
        return false;
    }
    if (setup.sim.enabled) {
        m_sim = std::make_unique<CSimBoxes>();
        // 3 checked ports with sim.boxes at 2 ask for 3 boxes; no port and 0 still ask for 1.
        if (!m_sim->Start(setup.sim, std::max<size_t>({1, ports.size(), setup.sim.boxes}), reason)) {
            m_sim.reset();
            m_view.ShowProblem(reason);
            return false;
        }
        ports = m_sim->Paths();
    }
    m_imageLine = ImageLine(Utf8FromPath(image.filename()), size, sha256);
    m_totals = {};
    m_started = std::chrono::steady_clock::now();
    m_station = std::make_unique<CStation>(
        StationSettings{setup.verify, m_report, setup.count, OpenFailureText}, Utf8FromPath(image), sha256, ports,
        *this, [this](std::function<void()> fn) { m_view.PostToUi(std::move(fn)); });
    // Made before the station starts, so that the first BoxChanged finds its tile.
    m_view.MakeTiles(ports);
    m_view.ShowNotice({});
    m_view.SetRunning(true);
    ShowTotals();
    m_station->Start();
    return true;
}

void CStationDesk::Stop() {
    if (m_station) m_station->Stop(0);
}

// Between runs the header keeps the last run's final time and totals.
void CStationDesk::Tick() {
    if (m_station) ShowTotals();
}

void CStationDesk::ShowTotals() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
    m_view.ShowHeader(m_imageLine, TotalsLine(m_totals, elapsed.count()));
}

void CStationDesk::BoxChanged(size_t box, const BoxState& state, bool) {
    m_view.ShowTile(box, LookOf(state));
}

void CStationDesk::BoxCartridge(size_t, const CartridgeRecord& record) {
    m_totals = m_station->Totals();
    ShowTotals();
    // The box wants this cartridge taken out.
    if (record.result == CartridgeResult::Good) {
        m_view.PlaySound(true);
    } else if (record.result != CartridgeResult::Interrupted) {
        // An interrupted cartridge stays silent; every other result that is not good sounds as a
        // failure.
        m_view.PlaySound(false);
    }
}

void CStationDesk::StationProblem(const std::string& text) {
    m_view.ShowNotice(text);
}

void CStationDesk::StationEnded() {
    m_totals = m_station->Totals();
    m_lastStatus = m_station->ExitStatus();
    ShowTotals();
    // Not from inside the station's own call: once this has returned.
    m_view.PostToUi([this] {
        // Let go before SetRunning(false), so that a start made in answer to it passes the check
        // of m_station.
        m_station.reset();
        m_sim.reset();
        m_view.SetRunning(false);
    });
}
