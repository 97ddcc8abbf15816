#!/usr/bin/env bash
# Builds the viewer (Release) into build/ and starts it from there. Without an X display it
# runs on a virtual one for a few seconds, saves build/screenshot.png, closes the window the
# way a user does, and exits with the viewer's own exit code.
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
if [ -n "${DISPLAY:-}" ] && [ "${QUILLBECK_IN_XVFB:-}" != 1 ]; then
    exec ./quillbeck "$@"
fi
exec ../scripts/with-display.sh ../scripts/screenshot-run.sh "${QUILLBECK_RUN_SECONDS:-4}" screenshot.png ./quillbeck "$@"
