/*
 * Keeps one value per iteration in a vector reserved for the run's iteration count; median partly
 * sorts that vector in place.
 */
#include "bench/Samples.h"

#include <algorithm>

namespace quillbeck::bench {

Samples::Samples(const benchmark::State& state) { values.reserve(static_cast<std::size_t>(state.max_iterations)); }

double Samples::median() {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 != 0) return *middle;
    // nth_element leaves the smaller values before middle, so their maximum is the lower middle
    // value: {4,1,3,2} gives (3 + 2) / 2 = 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2.0;
}

}  // namespace quillbeck::bench
