// Processor time this process has used so far, all threads, user and system.
#pragma once

#include <sys/resource.h>

#include <chrono>

inline std::chrono::microseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto total = [](const timeval& tv) {
        return std::chrono::seconds(tv.tv_sec) + std::chrono::microseconds(tv.tv_usec);
    };
    return total(usage.ru_utime) + total(usage.ru_stime);
}
