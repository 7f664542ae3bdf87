#include "cli/PortRun.h"

#include <algorithm>

#include "console/Terminal.h"
#include "core/PortWords.h"
#include "protocol/PortDiscovery.h"

CPortRun::CPortRun(const Options& options) : m_options(options), m_console(StderrIsTerminal()) {}

bool FindChosenPorts(PortChoice choice, std::vector<std::string>& ports, std::string& error) {
    const char* option = choice == PortChoice::Auto ? "--port auto" : "--port all";
    const std::vector<std::string> candidates = DiscoveryCandidates();
    if (candidates.empty()) {
        error = std::string(option) + ": no serial devices found";
        return false;
    }
    const std::vector<PortAnswer> answers = AskPorts(candidates);
    ports = AnsweringPorts(answers);
    if (ports.empty()) {
        error = std::string(option) + ": no box answers; tried " + TriedText(answers);
        return false;
    }
    if (choice == PortChoice::Auto && ports.size() > 1) {
        error = std::string(option) + ": more than one box answers; tried " + TriedText(answers) +
                "; name one with --port, or use --port all";
        return false;
    }
    return true;
}

bool CPortRun::Prepare() {
    std::vector<std::string> ports = m_options.ports;
    if (m_options.portChoice != PortChoice::Named) {
        std::string error;
        if (!FindChosenPorts(m_options.portChoice, ports, error)) {
            m_console.Error(error);
            return false;
        }
    }
    if (ports.empty()) ports.emplace_back("COM1");
    if (m_options.sim.enabled) {
        std::string error;
        if (!m_boxes.Start(m_options.sim, std::max(ports.size(), m_options.sim.boxes), error)) {
            m_console.Error(error);
            return false;
        }
        ports = m_boxes.Paths();
    }
    for (const std::string& port : ports) {
        const std::string prefix = ports.size() > 1 ? "[" + port + "] " : "";
        m_sessions.push_back(std::make_unique<CPortSession>(m_loop, m_console, port, prefix));
    }
    m_signals = std::make_unique<CStopSignals>(
        [this](int status) { m_loop.Post([this, status] { OnStopSignal(status); }); });
    return true;
}

void CPortRun::OpenPorts() {
    for (auto& session : m_sessions) session->Open();
}

void CPortRun::OnStopSignal(int status) {
    if (m_stopStatus == 0) m_stopStatus = status;
    for (auto& session : m_sessions) session->Cancel();
}

void CPortRun::Run() {
    const CQuickEditOff quickEditOff;
    m_loop.RunUntil([this] {
        bool done = true;
        for (auto& session : m_sessions) done = session->Advance() && done;
        return done;
    });
    m_loop.RunPending();  // a stop signal that came with the end still counts
}

int CPortRun::Finish() {
    if (m_sessions.size() > 1) {
        size_t width = 0;
        for (const auto& session : m_sessions) width = std::max(width, session->Port().size());
        m_console.Print("", "summary:");
        for (const auto& session : m_sessions) {
            std::string port = session->Port();
            port.resize(width, ' ');
            m_console.Print("  ", port + "  " + (session->Succeeded() ? "ok" : session->Failure()));
        }
    }
    if (m_stopStatus != 0) return m_stopStatus;
    const bool failed = std::any_of(m_sessions.begin(), m_sessions.end(),
                                    [](const auto& session) { return !session->Succeeded(); });
    return failed ? 1 : 0;
}
