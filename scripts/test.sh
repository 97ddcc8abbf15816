#!/usr/bin/env bash
# Builds with warnings as errors and AddressSanitizer + UndefinedBehaviorSanitizer, then runs
# every test on a virtual display with Mesa's software OpenGL driver.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

build_dir=${QUILLBECK_TEST_BUILD_DIR:-build/test}
# A new build directory gets Ninja, which compiles a program's files while the libraries it
# links are still being built; an existing one keeps its generator.
generator=()
[ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
cmake "${generator[@]}" -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DQUILLBECK_WERROR=ON -DQUILLBECK_SANITIZE=ON
cmake --build "$build_dir" --parallel "$(nproc)"

# Leaks that live inside the GL driver, X and fontconfig are suppressed by library name.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# No tracking of dynamic TLS blocks: the runtime's record of them now and then holds a
# stale entry after the GL driver's dlopen'd modules come and go, and the leak checker's
# exit scan then crashes ("Tracer caught signal 11"). Only dlopen'd libraries (the driver)
# keep pointers in dynamic TLS; our code is linked in and its TLS is still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp"
# llvmpipe rasterises on the calling thread: the leak checker's stop-the-world at exit
# otherwise races the driver's worker threads and now and then crashes its tracer.
export LP_NUM_THREADS=0

scripts/with-display.sh ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" "$@"
