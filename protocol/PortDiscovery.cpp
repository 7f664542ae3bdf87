/*
 * Finds the serial ports on which a box answers the connect command. The ports present are listed
 * and filtered into candidates, the candidates are asked in parallel, and the answers are then
 * reduced to the ports that replied. Each step works only on what it is handed, so no state
 * outlives a call.
 */
#include "protocol/PortDiscovery.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "protocol/Frames.h"
#include "serial/PortList.h"
#include "serial/SerialPort.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSerialDirVariable = "CARTLOADER_SERIAL_DIR";

// Opens the port for this one question and closes it again on both paths, so a later open does not
// meet a handle left over from here.
PortAnswer Ask(const std::string& port) {
    PortAnswer answer{.port = port};
    CSerialPort serial;
    PortHandle handle = INVALID_PORT_HANDLE;
    answer.opened = serial.Open(&handle, port, BOX_LINE, &answer.reason);
    if (answer.opened != PortOpenResult::Opened) {
        CSerialPort::Close(handle);
        return answer;
    }
    const uint8_t frame[COMMAND_SIZE] = {CMD_CONNECT, 0};
    uint8_t reply[REPLY_SIZE] = {};
    uint32_t received = 0;
    serial.Send(handle, frame, COMMAND_SIZE);
    answer.reply = serial.Receive(handle, reply, REPLY_SIZE, &received, CONNECT_TIMEOUT_MS);
    CSerialPort::Close(handle);
    // Only the code byte decides: A0 counts with whatever status byte follows it.
    answer.answered = answer.reply == IO_OK && reply[0] == RSP_CONNECTED;
    return answer;
}

}  // namespace

std::vector<SerialDevice> PresentPorts() {
    const char* folder =
        std::getenv(kSerialDirVariable);  // NOLINT(concurrency-mt-unsafe): read only
    // Unset and empty both mean the system's own list.
    if (folder == nullptr || *folder == '\0') return ListSerialDevices();
    std::vector<SerialDevice> ports;
    std::error_code error;
    // An error ends the walk without throwing; an unreadable folder yields an empty list.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        SerialDevice device;
        device.path = it->path().string();
        ports.push_back(std::move(device));
    }
    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort(ports.begin(), ports.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.path < b.path; });
    return ports;
}

std::vector<std::string> DiscoveryCandidates() {
    return SearchablePorts(PresentPorts());
}

std::vector<std::string> SearchablePorts(const std::vector<SerialDevice>& devices) {
    std::vector<std::string> ports;
    for (const SerialDevice& device : devices) {
        if (!device.LeftOutOfSearches()) ports.push_back(device.path);
    }
    return ports;
}

std::vector<PortAnswer> AskPorts(const std::vector<std::string>& ports) {
    // Sized up front: each thread writes only its own element, so no lock is needed and answers
    // keep the order of `ports`.
    std::vector<PortAnswer> answers(ports.size());
    std::vector<std::thread> askers;
    askers.reserve(ports.size());
    for (size_t i = 0; i < ports.size(); ++i) {
        askers.emplace_back([&answers, &ports, i] { answers[i] = Ask(ports[i]); });
    }
    // The threads hold references to `answers` and `ports`, so all must finish before the return.
    for (std::thread& asker : askers) asker.join();
    return answers;
}

std::vector<std::string> AnsweringPorts(const std::vector<PortAnswer>& answers) {
    std::vector<std::string> ports;
    for (const PortAnswer& answer : answers) {
        if (answer.answered) ports.push_back(answer.port);
    }
    return ports;
}
