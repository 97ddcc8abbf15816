#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb, Mesa's software OpenGL) with a window
# manager, and exits with the command's exit code. An existing display is used as it is.
set -euo pipefail

if [ "${QUILLBECK_IN_XVFB:-}" = 1 ]; then
    # Inside xvfb-run: start the window manager, wait until it answers, run the command.
    unset QUILLBECK_IN_XVFB
    openbox >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 1 100); do
        wmctrl -m >/dev/null 2>&1 && break
        sleep 0.1
    done
    set +e
    "$@"
    rc=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit $rc
fi
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
export QUILLBECK_IN_XVFB=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
