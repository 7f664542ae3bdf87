// probe and ports: what is connected, and where.
#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/PortList.h"
#include "cli/PortRun.h"
#include "cli/SimBoxes.h"
#include "cli/Terminal.h"
#include "serial/SerialPort.h"

int RunProbe(const Options& options) {
    CPortRun run(options);
    if (!run.Prepare()) return 1;
    run.OpenPorts();
    for (auto& session : run.Sessions()) {
        if (!session->Done()) session->Probe();
    }
    run.Run();
    return run.Finish();
}

int RunPorts(const Options& options) {
    CSimBoxes boxes;
    if (options.sim.enabled) {
        std::string error;
        if (!boxes.Start(options.sim, 1, error)) {
            WriteText(stderr, "cartloader-cli: " + error + "\n");
            return 1;
        }
    }
    std::string out = "serial devices:\n";
    const auto devices = ListSerialDevices();
    for (const SerialDevice& device : devices) {
        out += "  " + device.path;
        for (const std::string& name : device.stableNames) out += "  " + name;
        out += "\n";
    }
    if (devices.empty()) out += "  (none found)\n";
    for (const std::string& path : boxes.Paths()) out += "  " + path + "  (simulated box)\n";
    for (const char* port : {"COM1", "COM2"}) {
        out += std::string(port) + " -> " + DevicePathFor(port) +
               (PortPresent(port) ? "" : "  (not present)") + "\n";
    }
    WriteText(stdout, out);
    return 0;
}
