// Small helpers of the bench: clocks, CPU time, medians, image files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline constexpr uint32_t kBlock = 512;
// Longest a benchmarked download may take before it counts as failed.
inline constexpr auto kTransferTimeout = std::chrono::minutes(5);

// "met" or a bold "missed", for the report.
inline const char* Verdict(bool met) {
    return met ? "met" : "**missed**";
}

double SecondsBetween(Clock::time_point from, Clock::time_point to);

// CPU time of this process so far (all threads), user and system, seconds,
// and its context switches (each wake-up of a waiting thread is one).
struct CpuTime {
    double user = 0;
    double system = 0;
    long switches = 0;
    double Total() const { return user + system; }
};
CpuTime ProcessCpuTime();
// The same for the children of this process that have ended and been waited for.
CpuTime ChildrenCpuTime();
CpuTime operator-(const CpuTime& a, const CpuTime& b);

double Median(std::vector<double> values);
double Min(const std::vector<double>& values);

// Bytes that differ from block to block.
std::vector<uint8_t> Pattern(size_t size);

// A temporary folder, removed with everything in it.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;
    bool Ok() const { return !m_path.empty(); }
    // Writes `bytes` to the file `name` in the folder; its path, empty on failure.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path m_path;
};

}  // namespace bench
