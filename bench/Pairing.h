#pragma once

#include "bench/Clocks.h"
#include "bench/Harness.h"
#include "bench/Samples.h"

#include <benchmark/benchmark.h>

namespace quillbeck::bench {

// What one side of a comparison cost in one iteration, in seconds: the wall-clock time of
// its whole frame and the calling thread's CPU time inside the calls compared.
struct Cost {
    double frame = 0.0;
    double cpu = 0.0;
};

// The median costs of both sides of a comparison over one repetition.
class PairedCosts {
public:
    explicit PairedCosts(const benchmark::State& state);

    void add(Cost subject, Cost baseline);
    // Counters in microseconds frame_us and cpu_us (the subject), baseline_frame_us and
    // baseline_cpu_us, and the ratios subject / baseline frame_ratio and cpu_ratio; the
    // last two only when the baseline spent CPU time.
    void report(benchmark::State& state);

private:
    Samples subjectFrame;
    Samples subjectCpu;
    Samples baselineFrame;
    Samples baselineCpu;
};

// One frame of a scene around `draw`: clearFrame, depth test on, `draw` (the cost's CPU
// time), depth test off, glFinish (the cost's frame time ends here).
template <typename Draw>
Cost depthTestedFrame(Draw&& draw) {
    Cost cost;
    const double frameStart = wallSeconds();
    clearFrame();
    glEnable(GL_DEPTH_TEST);
    const double cpuStart = threadCpuSeconds();
    draw();
    cost.cpu = threadCpuSeconds() - cpuStart;
    glDisable(GL_DEPTH_TEST);
    glFinish();
    cost.frame = wallSeconds() - frameStart;
    return cost;
}

// Runs both sides of a comparison once per iteration, taking turns at going first, so that
// both meet the same load from other processes, and reports their costs (PairedCosts).
// `subject` and `baseline` take no argument and return a Cost.
template <typename Subject, typename Baseline>
void comparePairs(benchmark::State& state, Subject&& subject, Baseline&& baseline) {
    PairedCosts costs(state);
    bool subjectFirst = true;
    for (auto _ : state) {
        if (subjectFirst) {
            const Cost first = subject();
            costs.add(first, baseline());
        } else {
            const Cost first = baseline();
            costs.add(subject(), first);
        }
        subjectFirst = !subjectFirst;
    }
    costs.report(state);
}

}  // namespace quillbeck::bench
