#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck::bench {

// One line of the summary table. For a `quantity` that `benchmark` compares (PairedCosts:
// "frame" or "cpu"), the median ratio and the medians of both sides; for any other counter
// its median value. Benchmark names leave out "BM_" and "/real_time". The target is met when
// the result, as printed, is at most `atMost`; without `atMost` there is no target.
struct Comparison {
    std::string measure;
    std::string benchmark;
    std::string quantity;
    std::optional<double> atMost;
};

// The console output of Google Benchmark, followed by a Markdown table of the comparisons
// made from this run's results: medians over the repetitions when the run has them,
// otherwise the single result. The last column holds coefficients of variation over the
// repetitions: of the result, then of each side.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter(OutputOptions options, std::vector<Comparison> comparisons);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    // One counter of one benchmark: its median (or the single result) and cv.
    struct Result {
        double value = 0.0;
        double cv = -1.0;  // negative: unknown
    };

    std::optional<Result> find(const std::string& benchmark, const std::string& counter) const;
    void printComparison(const Comparison& comparison) const;

    std::vector<Comparison> comparisons;
    std::map<std::string, std::vector<Run>> runsByName;
};

}  // namespace quillbeck::bench
