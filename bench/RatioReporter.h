#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillbeck::bench {

// One line of the summary table: the median of a user counter of benchmark `subject`
// divided by that of `baseline`, or, without a baseline, the median value itself.
// Benchmark names leave out "BM_" and "/real_time".
struct Comparison {
    std::string measure;
    std::string subject;
    std::string baseline;  // empty: show the subject's value
    std::string counter;
    std::string target;
};

// The console output of Google Benchmark, followed by a Markdown table of the comparisons
// made from this run's results: medians when the run has repetitions, otherwise the single
// result. The noise column is the coefficient of variation of the repetitions, subject
// first.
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

    std::optional<Result> find(const std::string& name, const std::string& counter) const;
    void printComparison(const Comparison& comparison) const;

    std::vector<Comparison> comparisons;
    std::map<std::string, std::vector<Run>> runsByName;
};

}  // namespace quillbeck::bench
