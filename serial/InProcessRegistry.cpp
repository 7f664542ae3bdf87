// The names of the in-process lines of this process. Touched only when a box
// starts or stops and when the loader opens a port.
#include <map>
#include <mutex>
#include <string>

#include "serial/InProcessLine.h"
#include "serial/InProcessLineCore.h"

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<InProcessLineCore>> lines;
};

Registry& Lines() {
    static Registry registry;
    return registry;
}

}  // namespace

std::string RegisterInProcessLine(const std::shared_ptr<InProcessLineCore>& core) {
    Registry& registry = Lines();
    const std::lock_guard lock(registry.mutex);
    for (unsigned n = 1;; ++n) {
        std::string name = std::string(IN_PROCESS_LINE_PREFIX) + std::to_string(n);
        if (registry.lines.emplace(name, core).second) return name;
    }
}

void UnregisterInProcessLine(const std::string& name) {
    Registry& registry = Lines();
    const std::lock_guard lock(registry.mutex);
    registry.lines.erase(name);
}

std::shared_ptr<InProcessLineCore> FindInProcessLine(const std::string& name) {
    Registry& registry = Lines();
    const std::lock_guard lock(registry.mutex);
    const auto found = registry.lines.find(name);
    return found != registry.lines.end() ? found->second : nullptr;
}
