/*
 * Collects one subject Cost and one baseline Cost per iteration into four Samples. report then
 * turns their medians, in seconds, into microsecond counters and subject-to-baseline ratios. Call
 * add once per iteration and report once at the end, because median reorders each Samples' values.
 */
#include "bench/Pairing.h"

#include "bench/Clocks.h"

namespace quillbeck::bench {

PairedCosts::PairedCosts(const benchmark::State& state)
    : subjectFrame(state), subjectCpu(state), baselineFrame(state), baselineCpu(state) {}

void PairedCosts::add(Cost subject, Cost baseline) {
    subjectFrame.add(subject.frame);
    subjectCpu.add(subject.cpu);
    baselineFrame.add(baseline.frame);
    baselineCpu.add(baseline.cpu);
}

void PairedCosts::report(benchmark::State& state) {
    const double frame = subjectFrame.median();
    const double cpu = subjectCpu.median();
    const double frameBaseline = baselineFrame.median();
    const double cpuBaseline = baselineCpu.median();
    state.counters["frame_us"] = frame * microsecondsPerSecond;
    state.counters["baseline_frame_us"] = frameBaseline * microsecondsPerSecond;
    // A baseline frame median of 0, which is what median returns with no values, leaves
    // frame_ratio out instead of dividing by zero.
    if (frameBaseline > 0.0) state.counters["frame_ratio"] = frame / frameBaseline;
    state.counters["cpu_us"] = cpu * microsecondsPerSecond;
    // A baseline that makes no calls of its own (an empty frame) has no CPU side.
    if (cpuBaseline > 0.0) {
        state.counters["baseline_cpu_us"] = cpuBaseline * microsecondsPerSecond;
        state.counters["cpu_ratio"] = cpu / cpuBaseline;
    }
}

}  // namespace quillbeck::bench
