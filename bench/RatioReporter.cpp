#include "bench/RatioReporter.h"

#include <cstdio>
#include <ostream>

namespace quillbeck::bench {

namespace {

// "BM_OverlayRender/10" for every repetition and aggregate of that benchmark.
std::string shortName(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.run_name.function_name;
    if (name.rfind("BM_", 0) == 0) name.erase(0, 3);
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    return name;
}

const char* timeUnitName(benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return "ns";
    case benchmark::kMicrosecond: return "us";
    case benchmark::kMillisecond: return "ms";
    case benchmark::kSecond: return "s";
    }
    return "";
}

double fieldValue(const benchmark::BenchmarkReporter::Run& run, const std::string& field) {
    if (field == "real_time") return run.GetAdjustedRealTime();
    const auto counter = run.counters.find(field);
    return counter == run.counters.end() ? 0.0 : counter->second.value;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

// Three significant digits, without an exponent for the magnitudes measured here.
std::string formatValue(double value, const std::string& unit) {
    const std::string number = value >= 100.0 ? format("%.0f", value) : format("%.3g", value);
    return unit.empty() ? number : number + " " + unit;
}

// The cv of values that are all zero is not a number; neither it nor an unknown cv is shown.
std::string noise(double cv) { return cv >= 0.0 ? format("%.0f%%", cv * 100.0) : "-"; }

}  // namespace

RatioReporter::RatioReporter(OutputOptions options, std::vector<Comparison> comparisons)
    : ConsoleReporter(options), comparisons(std::move(comparisons)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (!run.error_occurred) runsByName[shortName(run)].push_back(run);
    }
}

std::optional<RatioReporter::Result> RatioReporter::find(const std::string& name, const std::string& field) const {
    const auto found = runsByName.find(name);
    if (found == runsByName.end()) return std::nullopt;
    const Run* median = nullptr;
    const Run* cv = nullptr;
    const Run* single = nullptr;
    int iterationRuns = 0;
    for (const Run& run : found->second) {
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") median = &run;
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "cv") cv = &run;
        if (run.run_type == Run::RT_Iteration) {
            single = &run;
            ++iterationRuns;
        }
    }
    const Run* chosen = median != nullptr ? median : (iterationRuns == 1 ? single : nullptr);
    if (chosen == nullptr) return std::nullopt;
    if (field != "real_time" && chosen->counters.count(field) == 0) return std::nullopt;
    Result result;
    result.value = fieldValue(*chosen, field);
    result.unit = field == "real_time" ? timeUnitName(chosen->time_unit) : "";
    // The cv aggregate holds the ratio itself, not a time per iteration.
    if (cv != nullptr) {
        result.cv = field == "real_time" ? cv->real_accumulated_time : fieldValue(*cv, field);
    }
    return result;
}

void RatioReporter::printComparison(const Comparison& comparison) const {
    std::ostream& out = GetOutputStream();
    const std::optional<Result> subject = find(comparison.subject, comparison.field);
    if (!subject) {
        out << "| " << comparison.measure << " | not measured | | " << comparison.target << " | |\n";
        return;
    }
    const std::string subjectText = formatValue(subject->value, subject->unit);
    if (comparison.baseline.empty()) {
        out << "| " << comparison.measure << " | " << subjectText << " | " << format("%.2f", subject->value) << " | "
            << comparison.target << " | " << noise(subject->cv) << " |\n";
        return;
    }
    const std::optional<Result> baseline = find(comparison.baseline, comparison.field);
    if (!baseline || baseline->value <= 0.0) {
        out << "| " << comparison.measure << " | " << subjectText << " / not measured | | " << comparison.target
            << " | |\n";
        return;
    }
    const std::string baselineText = formatValue(baseline->value, baseline->unit);
    out << "| " << comparison.measure << " | " << subjectText << " / " << baselineText << " | "
        << format("%.2f", subject->value / baseline->value) << " | " << comparison.target << " | "
        << noise(subject->cv) << " / " << noise(baseline->cv) << " |\n";
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    out << "\n| measure | medians | result | target | noise (cv) |\n|---|---|---|---|---|\n";
    for (const Comparison& comparison : comparisons) printComparison(comparison);
    out.flush();
}

}  // namespace quillbeck::bench
