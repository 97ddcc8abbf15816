#!/usr/bin/env bash
# Builds the benchmarks (Release) into build/ and runs them, on a virtual display when there
# is none, with repetitions in random order. Prints Google Benchmark's statistics and, last,
# a Markdown table of the comparisons made from the medians. Arguments go to the benchmark
# program, e.g.
#   scripts/bench.sh --benchmark_filter='Paragraph|Overlay'
# QUILLBECK_BENCH_REPETITIONS sets the number of repetitions (10).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
mkdir -p build
(
    # run.sh configures and builds the same tree; one at a time.
    flock 9
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUILLBECK_BUILD_BENCHMARKS=ON
    cmake --build build --parallel "$(nproc)" --target quillbeck_bench
) 9>build/.run.lock

exec scripts/with-display.sh build/bench/quillbeck_bench \
    --benchmark_repetitions="${QUILLBECK_BENCH_REPETITIONS:-10}" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true \
    "$@"
