// The start of a station run, the same for the command line and the station
// windows: the image read and its SHA-256 taken, the report tried and a torn
// last line in it cut off (an empty one, where the front end wants a report
// anyway, becomes a dated file beside the image), the simulated boxes started
// when asked for; then the station on
// the run's ports. What differs between the front ends is in RunSetup; a
// problem comes back as a value, for the terminal to print or the window to
// show.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/PostToUi.h"
#include "station/StandInBoxes.h"
#include "station/Station.h"
#include "station/StationEvents.h"

// Where the report goes when none is named.
enum class DefaultReport {
    None,         // no report (the command line without --report)
    BesideImage,  // a dated file beside the image (the station window)
};

struct RunSetup {
    std::string image;               // as given: relative to the working folder, or absolute
    std::vector<std::string> ports;  // the boxes' ports; with simulated boxes, how many at least
    bool verify = false;             // every cartridge is read back after it is written
    uint64_t count = 0;              // stop after this many good cartridges (0: never)
    std::string report;              // the report file; empty: see `defaultReport`
    DefaultReport defaultReport = DefaultReport::None;
    StandIns standIns;               // enabled: simulated boxes stand in for the ports
};

// Why a run cannot start, in one line.
struct RunStartProblem {
    enum class Cause {
        Image,           // the image cannot be read
        NoPort,          // no port, and no simulated boxes
        Report,          // the report cannot be written
        SimulatedBoxes,  // the simulated boxes cannot be started
    };
    Cause cause = Cause::Image;
    std::string text;
};

// Beside the image, dated: "/data/game-station-2026-12-17.jsonl".
std::string DefaultReportPath(const std::string& image, const std::tm& localDay);

class CStationRun {
public:
    // Checks `setup` in the order image, ports, report, simulated boxes, and
    // readies the run; null, with the problem in `problem`, when it cannot.
    static std::unique_ptr<CStationRun> Prepare(const RunSetup& setup, RunStartProblem& problem);
    ~CStationRun();  // the station's boxes end before the simulated boxes go
    CStationRun(const CStationRun&) = delete;
    CStationRun& operator=(const CStationRun&) = delete;

    // The station on the run's ports, made once: everything it says reaches
    // `events` through `post` (both must outlive the run). Start it when the
    // front end is ready for its events.
    CStation& MakeStation(IStationEvents& events, PostToUi post);
    // Once made.
    CStation& Station() { return *m_station; }

    const std::string& ImagePath() const { return m_image; }  // absolute, UTF-8
    const std::string& ImageName() const { return m_imageName; }
    uint64_t ImageSize() const { return m_imageSize; }
    const std::string& Sha256() const { return m_sha256; }
    const std::string& Report() const { return m_report; }  // empty: none
    // The torn last line cut off the report before the run, if there was one.
    const std::optional<ReportNews>& ReportMended() const { return m_reportMended; }
    // The ports as the boxes open them: the simulated boxes' lines when simulated.
    const std::vector<std::string>& Ports() const { return m_ports; }
    const RunSetup& Setup() const { return m_setup; }

private:
    CStationRun() = default;

    RunSetup m_setup;
    std::string m_image;
    std::string m_imageName;
    uint64_t m_imageSize = 0;
    std::string m_sha256;
    std::string m_report;
    std::optional<ReportNews> m_reportMended;  // told as the station starts
    std::vector<std::string> m_ports;
    // In this order: the station, which opens their lines, goes first.
    std::unique_ptr<IStandInBoxes> m_standIns;
    std::unique_ptr<CStation> m_station;
};
