#!/usr/bin/env bash
# Builds the viewer (Release) into build/ and starts it from there. Without an X display it
# runs on a virtual one for a few seconds (QUILLBECK_RUN_SECONDS, default 4), saves
# build/screenshot.png and closes the window the way a user does. The last line says where
# the screenshot is, or that the viewer ran on your display, and the viewer's exit code,
# which is also this script's.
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
../scripts/with-display.sh ../scripts/screenshot-run.sh "${QUILLBECK_RUN_SECONDS:-4}" screenshot.png ./quillbeck "$@"
rc=$?
if [ -f screenshot.png ]; then
    echo "Screenshot: $PWD/screenshot.png; the viewer exited with $rc"
else
    echo "No screenshot was saved; the viewer exited with $rc"
fi
exit $rc
