/*
 * Builds the one-line texts that show ports to an operator. DeviceLine, MenuNames and MenuLine
 * join a device's path and other names with two spaces, and Marks supplies the tail that
 * DeviceLine and MenuLine share. TriedText strings together the answers of a search, with the
 * reason for a failed open taken from OpenFailureText, which itself falls back on OpenFailureBox.
 */
#include "core/PortWords.h"

#include "core/Texts.h"
#include "core/PortProblem.h"
#include "words/PortTexts.h"
#include "words/StationTexts.h"

namespace {

// What follows a device's names in a line: its latency timer and its marks.
std::string Marks(const SerialDevice& device) {
    std::string line;
    if (device.latencyTimerMs) {
        line += "  " + Say(PortText::LatencyTimerMark, *device.latencyTimerMs);
    }
    if (device.bluetooth) line += "  " + std::string(Say(PortText::BluetoothMark));
    if (device.console) line += "  " + std::string(Say(PortText::ConsoleMark));
    return line;
}

// `name` without its folder.
std::string LastPart(const std::string& name) {
    // Either separator counts: "/dev/ttyUSB0" has its last one at index 4 and gives "ttyUSB0",
    // while "COM5" has none and stays whole.
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Why no box answered on the port of `answer`.
std::string AnswerNote(const PortAnswer& answer) {
    if (answer.opened != PortOpenResult::Opened) {
        return OpenFailureText(answer.opened, DevicePathFor(answer.port), answer.reason);
    }
    // The port did open, so the reply decides: IO_OK without a box means something else is there,
    // and any other value reads as no answer.
    return std::string(answer.reply == IO_OK ? Say(PortText::SomethingElse) : Say(StationText::NoAnswer));
}

}  // namespace

const char* OpenFailureBox(PortOpenResult result) {
    switch (result) {
        case PortOpenResult::Opened:
            return "";
        case PortOpenResult::StateNotRead:
            return text::kGetStateFailed;
        case PortOpenResult::SettingsRefused:
            return text::kSetStateFailed;
        // OpenFailureText comes here for results it has no words for, so calling it from here
        // could recurse without end.
        default:
            return text::kPortOpenFailed;
    }
}

std::string DeviceLine(const SerialDevice& device) {
    std::string line = device.path;
    for (const std::string& name : device.stableNames) line += "  " + name;
    return line + Marks(device);
}

std::string MenuNames(const SerialDevice& device) {
    std::string line = LastPart(device.path);
    for (const std::string& name : device.stableNames) line += "  " + LastPart(name);
    return line;
}

std::string MenuLine(const SerialDevice& device) {
    return MenuNames(device) + Marks(device);
}

std::string TriedText(const std::vector<PortAnswer>& answers) {
    std::string text;
    for (const PortAnswer& answer : answers) {
        if (!text.empty()) text += ", ";
        text += answer.port + " (" +
                (answer.answered ? std::string(Say(PortText::ABoxAnswers)) : AnswerNote(answer)) + ")";
    }
    return text;
}
