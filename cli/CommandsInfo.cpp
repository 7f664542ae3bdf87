// probe and ports: what is connected, and where.
#include <string>

#include "cli/Commands.h"
#include "console/Console.h"
#include "core/PortWords.h"
#include "serial/PortList.h"
#include "cli/PortRun.h"
#include "sim/SimBoxes.h"
#include "console/Terminal.h"
#include "serial/SerialPort.h"
#include "words/CommandTexts.h"

int ProbeCommand(const Options& options) {
    CPortRun run(options);
    // A failed preparation ends the command before OpenPorts() is reached.
    if (!run.Prepare()) return 1;
    run.OpenPorts();
    for (auto& session : run.Sessions()) {
        // A session can already be done after OpenPorts(), and such a one is not probed. The
        // others are all set going before the single Run() below.
        if (!session->Done()) session->Probe();
    }
    run.Run();
    return run.Finish();
}

int PortsCommand(const Options& options) {
    CConsole console(StderrIsTerminal());
    // Declared outside the `if` so that the started boxes last until their paths are listed;
    // without simulation it stays unstarted.
    CSimBoxes boxes;
    if (options.sim.enabled) {
        std::string error;
        if (!boxes.Start(options.sim, 1, error)) {
            console.Error(error);
            return 1;
        }
    }
    console.Print("", Say(CommandText::SerialDevices));
    const auto devices = ListSerialDevices();
    for (const SerialDevice& device : devices) {
        console.Print("  ", DeviceLine(device));
    }
    if (devices.empty()) console.Print("  ", Say(CommandText::NoneFound));
    for (const std::string& path : boxes.Paths()) {
        console.Print("  ", path + "  " + std::string(Say(CommandText::SimulatedBox)));
    }
    // Both names are listed whether or not the port is there. A missing one gets a note after its
    // path and leaves the exit status at 0.
    for (const char* port : {"COM1", "COM2"}) {
        console.Print("", std::string(port) + " -> " + DevicePathFor(port) +
                              (PortPresent(port) ? "" : "  " + std::string(Say(CommandText::NotPresent))));
    }
    return 0;
}
