#!/usr/bin/env bash
# Builds the viewer (Release) into build/ and starts it from there. Without an X display it
# draws headless, with no display at all, for QUILLBECK_RUN_FRAMES frames (default 60) and
# saves the last one as build/screenshot.png. The last line says where the screenshot is,
# or that the viewer ran on your display, and the viewer's exit code, which is also this
# script's. Arguments go to the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# Two runs at once would configure and build the same tree and fight over the screenshot.
mkdir -p build
exec 9>build/.run.lock
flock 9
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)" --target quillbeck

cd build
set +e
if [ -n "${DISPLAY:-}" ] && [ "${QUILLBECK_IN_XVFB:-}" != 1 ]; then
    ./quillbeck "$@"
    rc=$?
    echo "The viewer ran on your display ($DISPLAY) and exited with $rc"
    exit $rc
fi
rm -f screenshot.png
./quillbeck --headless --frames "${QUILLBECK_RUN_FRAMES:-60}" --screenshot screenshot.png "$@"
rc=$?
if [ -f screenshot.png ]; then
    echo "Screenshot: $PWD/screenshot.png; the viewer exited with $rc"
else
    echo "No screenshot was saved; the viewer exited with $rc"
fi
exit $rc
