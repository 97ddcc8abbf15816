/*
 * Runs the console reporter unchanged and also keeps every run that did not fail, grouped under a
 * short benchmark name as results arrive. At Finalize, after the console output, each Comparison
 * becomes one Markdown table row. find picks a counter from a benchmark's median aggregate, or
 * from its lone iteration run when there were no repetitions, and takes the cv aggregate
 * alongside. printComparison tries the quantity's "_ratio" counter first and falls back to the
 * counter itself, so every run must have been reported before Finalize.
 */
#include "bench/RatioReporter.h"

#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

namespace quillbeck::bench {

namespace {

// "BM_OverlayRender/10" for every repetition and aggregate of that benchmark.
std::string shortName(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.run_name.function_name;
    // rfind at position 0 tests only the prefix. For example, function "BM_OverlayVsEmptyFrame"
    // with args "1000" becomes "OverlayVsEmptyFrame/1000". The aggregate name is not part of it,
    // so the repetitions and their median and cv share one key.
    if (name.rfind("BM_", 0) == 0) name.erase(0, 3);
    if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
    return name;
}

double counterValue(const benchmark::BenchmarkReporter::Run& run, const std::string& counter) {
    const auto found = run.counters.find(counter);
    // A missing counter reads as 0; find checks that the chosen run has the counter, but not the
    // cv run.
    return found == run.counters.end() ? 0.0 : found->second.value;
}

std::string format(const char* pattern, double value) {
    char text[64];
    // The output is cut at 63 characters plus the terminator; each pattern here formats a single
    // double.
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

// Three significant digits, without an exponent for the magnitudes measured here; counters
// named "..._us" are microseconds.
std::string formatValue(double value, const std::string& counter) {
    // Examples: 1234.6 gives "1235", 12.345 gives "12.3" and 0.01234 gives "0.0123".
    const std::string number = value >= 100.0 ? format("%.0f", value) : format("%.3g", value);
    // The size check requires a name before the suffix, so a counter named just "_us" gets no
    // unit.
    const bool inMicroseconds = counter.size() > 3 && counter.compare(counter.size() - 3, 3, "_us") == 0;
    return inMicroseconds ? number + " us" : number;
}

// The cv of values that are all zero is not a number; neither it nor an unknown cv is shown.
std::string noise(double cv) { return cv >= 0.0 ? format("%.0f%%", cv * 100.0) : "-"; }

// Ratios are printed with two decimals and judged as printed.
std::string formatRatio(double ratio) { return format("%.2f", ratio); }

// The target and whether the result as printed, `shown` (none: not measured), meets it;
// empty without a target.
std::string targetColumns(const std::optional<double>& atMost, const std::optional<std::string>& shown,
                          const char* limitPattern) {
    // With no target both cells stay empty; the caller writes the separators around them.
    if (!atMost) return " | ";
    // A zero target is shown as "0"; otherwise, for example, 1.5 with "%.1f" is shown as "<= 1.5".
    const std::string limit = *atMost == 0.0 ? "0" : "<= " + format(limitPattern, *atMost);
    // The printed text is parsed back, so a ratio of 1.004 shown as "1.00" meets a target of 1.0.
    // stod stops at the unit, so "12.3 us" reads as 12.3. With nothing shown, the row says "no".
    const bool met = shown && std::stod(*shown) <= *atMost;
    return limit + " | " + (met ? "yes" : "no");
}

}  // namespace

RatioReporter::RatioReporter(OutputOptions options, std::vector<Comparison> comparisons)
    : ConsoleReporter(options), comparisons(std::move(comparisons)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    // The console output comes first and is unchanged; the table is added only at Finalize.
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Runs are appended in the order they arrive. Runs with an error are left out, so they
        // count neither as the median nor as the single result.
        if (!run.error_occurred) runsByName[shortName(run)].push_back(run);
    }
}

std::optional<RatioReporter::Result> RatioReporter::find(const std::string& benchmark,
                                                         const std::string& counter) const {
    const auto found = runsByName.find(benchmark);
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
    // The median aggregate is used when there is one. Without it, a single iteration run is the
    // result, but several iteration runs with no median give nothing rather than an arbitrary one.
    const Run* chosen = median != nullptr ? median : (iterationRuns == 1 ? single : nullptr);
    if (chosen == nullptr) return std::nullopt;
    // This tells a counter the run lacks apart from one whose value is 0.
    if (chosen->counters.count(counter) == 0) return std::nullopt;
    Result result;
    result.value = counterValue(*chosen, counter);
    // Without a cv aggregate, cv stays at -1, which noise prints as "-".
    if (cv != nullptr) result.cv = counterValue(*cv, counter);
    return result;
}

void RatioReporter::printComparison(const Comparison& comparison) const {
    std::ostream& out = GetOutputStream();
    out << "| " << comparison.measure << " | ";
    // Only a paired benchmark (PairedCosts) writes "frame_ratio" or "cpu_ratio", so finding one
    // selects the row layout with both sides' medians.
    const std::optional<Result> ratio = find(comparison.benchmark, comparison.quantity + "_ratio");
    if (ratio) {
        const std::string subjectCounter = comparison.quantity + "_us";
        const std::string baselineCounter = "baseline_" + comparison.quantity + "_us";
        const std::optional<Result> subject = find(comparison.benchmark, subjectCounter);
        const std::optional<Result> baseline = find(comparison.benchmark, baselineCounter);
        const std::string shown = formatRatio(ratio->value);
        // The ratio is judged as printed with two decimals, and its target is shown with one
        // decimal.
        out << shown << " | " << targetColumns(comparison.atMost, shown, "%.1f") << " | "
            << formatValue(subject->value, subjectCounter) << " / " << formatValue(baseline->value, baselineCounter)
            << " | " << noise(ratio->cv) << " (" << noise(subject->cv) << " / " << noise(baseline->cv) << ") |\n";
        return;
    }
    const std::optional<Result> value = find(comparison.benchmark, comparison.quantity);
    if (!value) {
        // The row keeps all six columns even though there is no value.
        out << "not measured | " << targetColumns(comparison.atMost, std::nullopt, "%g") << " | | |\n";
        return;
    }
    const std::string shown = formatValue(value->value, comparison.quantity);
    // A plain counter leaves the medians column empty and shows only its own cv.
    out << shown << " | " << targetColumns(comparison.atMost, shown, "%g") << " | | " << noise(value->cv) << " |\n";
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::ostream& out = GetOutputStream();
    // The header is written after the console reporter's Finalize, so the table ends the output.
    out << "\n| measure | result | target | met | medians: ours / baseline | cv of the result (of each side) |\n"
        << "|---|---|---|---|---|---|\n";
    for (const Comparison& comparison : comparisons) printComparison(comparison);
    out.flush();
}

}  // namespace quillbeck::bench
