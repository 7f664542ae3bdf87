/*
 * Carries the shared part of a command that talks to boxes, from choosing the ports to the exit
 * status. Prepare settles the list of ports, makes one session for each and starts the signal
 * watcher; OpenPorts and Run then drive the sessions on the calling thread, and Finish turns their
 * results into a summary and a status. A stop signal arrives on the watcher's thread and is posted
 * to m_loop, so the sessions and m_stopStatus are touched on the loop's thread alone.
 */
#include "cli/PortRun.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/PortWords.h"
#include "protocol/PortSearch.h"
#include "words/Columns.h"
#include "console/Terminal.h"
#include "words/CommandTexts.h"
#include "words/StationTexts.h"

CPortRun::CPortRun(const Options& options) : m_options(options), m_console(StderrIsTerminal()) {}

namespace {

// The station windows' search, waited for: the command line has nothing else
// to do meanwhile.
std::vector<PortAnswer> SearchAndWait() {
    CUiLoop loop;
    std::optional<std::vector<PortAnswer>> found;
    // Declared after the loop and `found`, so it is destroyed before the two objects that its
    // callbacks refer to.
    CPortSearch search([&loop](std::function<void()> fn) { loop.Post(std::move(fn)); });
    search.Start([&found](const std::vector<PortAnswer>& answers) { found = answers; });
    loop.RunUntil([&found] { return found.has_value(); });
    return std::move(*found);
}

}  // namespace

bool FindChosenPorts(PortChoice choice, std::vector<std::string>& ports, std::string& error) {
    const char* option = choice == PortChoice::Auto ? "--port auto" : "--port all";
    const std::vector<PortAnswer> answers = SearchAndWait();
    if (answers.empty()) {
        error = Say(CommandText::NoSerialDevices, option);
        return false;
    }
    ports = AnsweringPorts(answers);
    if (ports.empty()) {
        error = Say(CommandText::NoBoxAnswers, option, TriedText(answers));
        return false;
    }
    // Two answering boxes are an error for auto, which must mean exactly one, while all takes
    // both.
    if (choice == PortChoice::Auto && ports.size() > 1) {
        error = Say(CommandText::SeveralBoxesAnswer, option, TriedText(answers));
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
        // The larger number wins: one port with three simulated boxes asked for starts three, and
        // their lines then replace the port names.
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
    // Made last, when m_sessions is complete, because OnStopSignal walks that list.
    m_signals = std::make_unique<CStopSignals>(
        [this](int status) { m_loop.Post([this, status] { OnStopSignal(status); }); });
    return true;
}

void CPortRun::OpenPorts() {
    for (auto& session : m_sessions) session->Open();
}

void CPortRun::OnStopSignal(int status) {
    // The first signal decides the exit status; a later one only repeats the cancelling, which
    // finished sessions ignore.
    if (m_stopStatus == 0) m_stopStatus = status;
    for (auto& session : m_sessions) session->Cancel();
}

void CPortRun::Run() {
    const CQuickEditOff quickEditOff;
    // A session whose port did not open is already done, so it does not hold up the others, and if
    // none opened the loop has nothing to wait for.
    m_loop.RunUntil([this] {
        return std::all_of(m_sessions.begin(), m_sessions.end(),
                           [](const auto& session) { return session->Done(); });
    });
    m_loop.RunPending();  // a stop signal that came with the end still counts
}

int CPortRun::Finish() {
    if (m_sessions.size() > 1) {
        size_t width = 0;
        for (const auto& session : m_sessions) width = std::max(width, Columns(session->Port()));
        m_console.Print("", Say(StationText::Summary));
        for (const auto& session : m_sessions) {
            m_console.Print("  ", PadToColumns(session->Port(), width) + "  " +
                                      (session->Succeeded() ? std::string(Say(CommandText::Ok)) : session->Failure()));
        }
    }
    // A stop outranks the sessions' results: after Ctrl-C the status is 130 even where a session
    // failed by itself, which alone would give 1.
    if (m_stopStatus != 0) return m_stopStatus;
    const bool failed = std::any_of(m_sessions.begin(), m_sessions.end(),
                                    [](const auto& session) { return !session->Succeeded(); });
    return failed ? 1 : 0;
}
