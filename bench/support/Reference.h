// What every benchmark measures its figures with: megabytes, the thread's CPU time (so
// that a loaded machine skews neither our figure nor the reference), and memcpy of the
// same bytes as the reference measured in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace korvane::bench {

inline constexpr double MB = 1e6;

inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

inline double MemcpyMBps(const std::string& stream) {
    std::vector<char> target(stream.size());
    constexpr int rounds = 50;
    const double start = CpuSeconds();
    for (int r = 0; r < rounds; ++r) {
        std::memcpy(target.data(), stream.data(), stream.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    return rounds * static_cast<double>(stream.size()) / MB / (CpuSeconds() - start);
}

} // namespace korvane::bench
