#!/usr/bin/env bash
# Mutation fuzzing of model and image loading, in the sanitizer build of scripts/test.sh:
# for every format, mutated copies of the smallest sample files (Debian's assimp-testmodels,
# tests/fuzz/seeds), QUILLBECK_FUZZ_INPUTS per format (1000), each loaded by its own
# quillbeck_load_one process with a 60 s timeout. Prints a table per format (inputs,
# loaded, refused, crashes, hangs, faults, sanitizer reports, peak memory) and exits 1 when
# any input crashed, hung, faulted, drew a sanitizer report or reached 1 GiB; those inputs
# stay in build/fuzz/<extension>/failures. Models go through Model::load; images through the
# decoder that Texture::loadFile uses, without a GL context (kind "decode"; "image" takes the
# whole Texture path at ten times the cost per input). Takes about an hour on 4 free cores.
#   QUILLBECK_FUZZ_FORMATS   kind:extension list (default: the formats below, those on by
#                            default); kinds model, import (no GL), decode, image, and
#                            model-all, import-all for a model format that is off by default
#   QUILLBECK_FUZZ_INPUTS    inputs per format
#   QUILLBECK_FUZZ_SEEDS     sample files per format
#   QUILLBECK_FUZZ_SEED      mutation seed (1)
#   QUILLBECK_FUZZ_JOBS      processes at once (nproc)
# Then random Unicode strings through every text path (quillbeck_text_fuzz, the GL paths for
# every 100th string), 1,000 strings per child process; the strings that ended a child stay in
# build/fuzz/text/failures:
#   QUILLBECK_FUZZ_TEXT_STRINGS   strings (100000; 0: none)
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${QUILLBECK_TEST_BUILD_DIR:-build/test}
work=${QUILLBECK_FUZZ_WORK:-build/fuzz}
inputs=${QUILLBECK_FUZZ_INPUTS:-1000}
seeds_per_format=${QUILLBECK_FUZZ_SEEDS:-5}
formats=${QUILLBECK_FUZZ_FORMATS:-"model:gltf model:glb model:obj model:ply model:stl model:fbx model:3ds model:dae
    decode:png decode:jpg decode:bmp decode:tga decode:ppm decode:pgm"}
samples=(/usr/share/assimp/models tests/fuzz/seeds)

scripts/deps.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DQUILLBECK_WERROR=ON -DQUILLBECK_SANITIZE=ON >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)" --target quillbeck_load_one quillbeck_fuzz quillbeck_text_fuzz

# The sanitizer settings of scripts/test.sh.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/scripts/ubsan.supp"
export LP_NUM_THREADS=0

arguments=()
for format in $formats; do
    kind=${format%%:*}
    extension=${format#*:}
    mapfile -t files < <(find "${samples[@]}" -path '*/invalid' -prune -o -type f -iname "*.$extension" \
        -size +0 -printf '%s %p\n' | sort -n | head -n "$seeds_per_format" | cut -d' ' -f2-)
    if [ ${#files[@]} -eq 0 ]; then
        echo "No sample files for $extension" >&2
        exit 1
    fi
    # One driver run per format, so that each gets its own share of mutants per sample.
    mutants=$(( (inputs + ${#files[@]} - 1) / ${#files[@]} ))
    arguments=()
    for file in "${files[@]}"; do arguments+=("$kind:$file"); done
    echo "== $extension: ${#files[@]} sample files x $mutants mutants"
    rm -rf "$work/$extension"
    scripts/with-display.sh "$build_dir/tests/fuzz/quillbeck_fuzz" --harness "$build_dir/tests/fuzz/quillbeck_load_one" \
        --work "$work/$extension" --mutants "$mutants" --seed "${QUILLBECK_FUZZ_SEED:-1}" \
        --jobs "${QUILLBECK_FUZZ_JOBS:-$(nproc)}" --timeout 60 --memory-mib 1024 "${arguments[@]}" ||
        failed=1
done
text_strings=${QUILLBECK_FUZZ_TEXT_STRINGS:-100000}
if [ "$text_strings" -gt 0 ]; then
    echo "== text: $text_strings strings"
    scripts/with-display.sh "$build_dir/tests/fuzz/quillbeck_text_fuzz" --seed "${QUILLBECK_FUZZ_SEED:-1}" \
        --strings "$text_strings" --per-child 1000 --jobs "${QUILLBECK_FUZZ_JOBS:-$(nproc)}" --gl-every 100 \
        --timeout 300 --work "$work/text" || failed=1
fi
exit "${failed:-0}"
