// probe and ports: what is connected, and where.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/Commands.h"
#include "cli/PortList.h"
#include "cli/PortRun.h"
#include "cli/SimBoxes.h"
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
            std::fprintf(stderr, "cartloader-cli: %s\n", error.c_str());
            return 1;
        }
    }
    std::puts("serial devices:");
    const auto devices = ListSerialDevices();
    for (const SerialDevice& device : devices) {
        std::string line = "  " + device.path;
        for (const std::string& name : device.stableNames) line += "  " + name;
        std::puts(line.c_str());
    }
    if (devices.empty()) std::puts("  (none found)");
    for (const std::string& path : boxes.Paths()) {
        std::printf("  %s  (simulated box)\n", path.c_str());
    }
    for (const char* port : {"COM1", "COM2"}) {
        const std::string path = DevicePathFor(port);
        std::error_code error;
        const bool present = std::filesystem::exists(path, error);
        std::printf("%s -> %s%s\n", port, path.c_str(), present ? "" : "  (not present)");
    }
    return 0;
}
