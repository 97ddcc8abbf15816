#include "bench/Samples.h"

#include <algorithm>

namespace quillbeck::bench {

Samples::Samples(const benchmark::State& state) { values.reserve(static_cast<std::size_t>(state.max_iterations)); }

benchmark::Counter Samples::medianMicroseconds() {
    if (values.empty()) return benchmark::Counter(0.0);
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    double median = *middle;
    if (values.size() % 2 == 0) median = (median + *std::max_element(values.begin(), middle)) / 2.0;
    return benchmark::Counter(median * 1e6);
}

}  // namespace quillbeck::bench
