#!/usr/bin/env bash
# Process start to PNG written for one model at 1280x720: the headless model-viewer --output
# against f3d --output (Debian's f3d, which needs a display: run this under
# scripts/with-display.sh). The two run in turn, REPS times each; prints every time and the
# medians in milliseconds, and the load average before and after.
#   bench/output-vs-f3d.sh MODEL_VIEWER MODEL [REPS]
set -euo pipefail
viewer=$1 model=$2 reps=${3:-9}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Milliseconds the command takes, from its start to its exit; it must write $out/<name>.png.
time_run() {
    local png=$1; shift
    rm -f "$png"
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    [ -s "$png" ] || { echo "no picture from: $*" >&2; exit 1; }
    echo $(((end - start) / 1000000))
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=() theirs=()
for i in $(seq 1 "$reps"); do
    ours+=("$(time_run "$out/ours.png" env -u DISPLAY "$viewer" --output "$out/ours.png" --size 1280x720 "$model")")
    theirs+=("$(time_run "$out/f3d.png" f3d "$model" --output="$out/f3d.png" --resolution=1280,720)")
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "model-viewer --output ms: ${ours[*]}"
echo "f3d --output ms: ${theirs[*]}"
m_ours=$(printf '%s\n' "${ours[@]}" | median)
m_theirs=$(printf '%s\n' "${theirs[@]}" | median)
echo "medians: model-viewer $m_ours ms, f3d $m_theirs ms, ratio $(awk "BEGIN {printf \"%.2f\", $m_ours / $m_theirs}")"
