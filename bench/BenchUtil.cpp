/*
 * Supplies the measuring helpers: CPU usage, figures over several runs, repeatable image bytes and
 * a scratch folder. A caller takes a CpuTime before and after its work and subtracts the two,
 * since the counters run from the start of the process.
 */
#include "bench/BenchUtil.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace bench {

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

namespace {

CpuTime UsageOf(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

}  // namespace

CpuTime ProcessCpuTime() {
    return UsageOf(RUSAGE_SELF);
}

CpuTime ChildrenCpuTime() {
    return UsageOf(RUSAGE_CHILDREN);
}

CpuTime operator-(const CpuTime& a, const CpuTime& b) {
    return {a.user - b.user, a.system - b.system, a.switches - b.switches};
}

// Sorts its own copy. {3, 1, 2} gives 2, {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5, and an empty list
// gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double Min(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The fixed seed gives every run the same bytes.
    uint32_t state = 7;
    for (auto& byte : bytes) {
        state = state * 1103515245U + 12345U;
        // The low byte of this generator repeats every 256 steps, which would make all 512-byte
        // blocks equal; bits 16 to 23 repeat far later.
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

CTempDir::CTempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cartloader-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure m_path stays empty and Ok() is false.
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

CTempDir::~CTempDir() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string CTempDir::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = m_path / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in the test below.
    out.close();
    return out ? path.string() : std::string();
}

}  // namespace bench
