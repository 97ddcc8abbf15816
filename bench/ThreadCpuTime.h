#pragma once

#include <time.h>

namespace quillbeck::bench {

// CPU time of the calling thread in seconds. The driver's own threads (llvmpipe rasterises
// on workers) are not in it, only what the calls cost the thread that makes them.
inline double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace quillbeck::bench
