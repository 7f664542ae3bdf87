/*
 * Gathers what a station run needs before any box opens, and gives up at the first thing that
 * fails. The steps build on each other: the image's absolute path, found first, also places the
 * default report, and the ports come last because simulated boxes supply their own. MakeStation
 * builds the station from these results, so Prepare must have succeeded first.
 */
#include "station/StationRun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/LogTime.h"
#include "files/Sha256.h"
#include "text/Utf8Path.h"
#include "core/PortProblem.h"
#include "station/StationReport.h"
#include "words/StationTexts.h"

// Only the day tells apart two names for one image, so runs on the same day share a file. stem()
// drops just the last extension: /data/game.v2.bin with tm_year 126, tm_mon 11 and tm_mday 17
// gives /data/game.v2-station-2026-12-17.jsonl.
std::string DefaultReportPath(const std::string& image, const std::tm& localDay) {
    const std::filesystem::path path = PathFromUtf8(image);
    char day[40];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", localDay.tm_year + 1900, localDay.tm_mon + 1,
                  localDay.tm_mday);
    const std::string name = Utf8FromPath(path.stem()) + "-station-" + day + ".jsonl";
    return Utf8FromPath(path.parent_path() / PathFromUtf8(name));
}

std::unique_ptr<CStationRun> CStationRun::Prepare(const RunSetup& setup, RunStartProblem& problem) {
    using Cause = RunStartProblem::Cause;
    // std::make_unique cannot reach the private constructor.
    std::unique_ptr<CStationRun> run(new CStationRun);
    run->m_setup = setup;

    std::error_code error;
    const std::filesystem::path image = std::filesystem::absolute(PathFromUtf8(setup.image), error);
    bool readable = !setup.image.empty() && !error;
    if (readable) readable = !std::filesystem::is_directory(image, error) && !error;
    if (readable) {
        run->m_imageSize = static_cast<uint64_t>(std::filesystem::file_size(image, error));
        readable = !error;
    }
    // A file whose size can be read may still fail to be hashed, so this test comes last and is
    // skipped once `readable` is false.
    if (!readable || !CSha256::OfFile(Utf8FromPath(image), run->m_sha256)) {
        problem = {Cause::Image, Say(StationText::CannotReadImage, setup.image)};
        return nullptr;
    }
    run->m_image = Utf8FromPath(image);
    run->m_imageName = Utf8FromPath(image.filename());

    if (setup.ports.empty() && !setup.standIns.Enabled()) {
        problem = {Cause::NoPort, std::string(Say(StationText::NoPortChecked))};
        return nullptr;
    }

    run->m_report = setup.report;
    if (run->m_report.empty() && setup.defaultReport == DefaultReport::BesideImage) {
        std::tm today{};
        ToLocalTime(std::time(nullptr), &today);
        run->m_report = DefaultReportPath(run->m_image, today);
    }
    // A report that cannot be written is found out before the first
    // cartridge, and one that ends in a torn line is mended, so that the
    // run's first line is a line of its own.
    std::string reason;
    ReportMend mend;
    if (!run->m_report.empty() && !CReportAppender(run->m_report).Mend(mend, reason)) {
        problem = {Cause::Report, Say(StationText::CannotWriteReport, run->m_report, reason)};
        return nullptr;
    }
    if (mend.kind == ReportMend::Kind::Cut) {
        run->m_reportMended = ReportNews{ReportNews::Kind::Mended, run->m_report, {}, 0, mend.bytes};
    }

    run->m_ports = setup.ports;
    if (setup.standIns.Enabled()) {
        run->m_standIns = setup.standIns.make();
        // One box at least, and no fewer than the ports named: 3 ports with `boxes` at 2 ask for
        // 3, none with 0 ask for 1.
        if (!run->m_standIns->Start(std::max<size_t>({1, setup.ports.size(), setup.standIns.boxes}), reason)) {
            problem = {Cause::SimulatedBoxes, reason};
            return nullptr;
        }
        run->m_ports = run->m_standIns->Paths();
    }
    return run;
}

// The explicit resets keep this order even if the members are declared in another one.
CStationRun::~CStationRun() {
    m_station.reset();
    m_standIns.reset();
}

CStation& CStationRun::MakeStation(IStationEvents& events, PostToUi post) {
    m_station = std::make_unique<CStation>(
        StationSettings{m_setup.verify, m_report, m_setup.count, OpenFailureText, m_reportMended}, m_image,
        m_sha256, m_ports,
        events, std::move(post));
    return *m_station;
}
