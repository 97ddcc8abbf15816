#pragma once

#include <chrono>
#include <sys/resource.h>
#include <time.h>

namespace quillbeck::bench {

constexpr double microsecondsPerSecond = 1e6;

// CPU time of the calling thread in seconds. The driver's own threads (llvmpipe rasterises
// on workers) are not in it, only what the calls cost the thread that makes them.
inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU time of the whole process in seconds, the driver's threads included: a measure taken
// in a process of its own counts everything the measured calls set going.
inline double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU time, user and system, of the child processes that have ended and been waited for:
// Model::load reads the file in one.
inline double childrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall-clock time in seconds from an arbitrary start.
inline double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace quillbeck::bench
