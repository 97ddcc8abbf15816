#pragma once

#include <benchmark/benchmark.h>

#include <vector>

namespace quillbeck::bench {

// One value per iteration of a benchmark, reduced to their median: on a shared machine a
// few iterations are slowed down by other processes, and the median ignores them where the
// mean would not.
class Samples {
public:
    // Room for every iteration the run will make, so that add() does not allocate.
    explicit Samples(const benchmark::State& state);

    void add(double value) { values.push_back(value); }
    // 0 without values.
    double median();

private:
    std::vector<double> values;
};

}  // namespace quillbeck::bench
