#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb, Mesa's software OpenGL) with a window
# manager, and exits with the command's exit code. An existing display is used as it is.
#   with-display.sh --own <command>   always starts a display for the command alone, so that
#                                     tests that move the pointer, press keys or take
#                                     screenshots can run beside others
set -euo pipefail

# Starts openbox on $DISPLAY and waits until it answers (a loaded machine may take seconds).
start_window_manager() {
    openbox >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 1 300); do
        wmctrl -m >/dev/null 2>&1 && return
        sleep 0.1
    done
    echo "The window manager did not answer on $DISPLAY within 30 s" >&2
}

# Runs the command, then stops the window manager; exits with the command's code.
run_and_exit() {
    set +e
    "$@"
    rc=$?
    kill "$wm" 2>/dev/null
    wait "$wm" 2>/dev/null
    exit $rc
}

if [ "${1:-}" = --own ]; then
    shift
    # GoogleTest's discovery lists a program's tests through the same command; listing
    # needs no display.
    for argument in "$@"; do
        [ "$argument" = --gtest_list_tests ] && exec "$@"
    done
    # Xvfb picks a free display number itself and writes it to the file, so that displays
    # started at the same moment never race for one.
    work=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    server=$!
    trap 'kill "${wm:-}" "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 1 200); do
        [ "$(tail -c 1 "$work/display" 2>/dev/null)" = "" ] && [ -s "$work/display" ] && break
        kill -0 "$server" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
        sleep 0.05
    done
    export DISPLAY=":$(head -n 1 "$work/display")"
    start_window_manager
    set +e
    "$@"
    exit $?
fi

if [ "${QUILLBECK_IN_XVFB:-}" = 1 ]; then
    # Inside xvfb-run.
    unset QUILLBECK_IN_XVFB
    start_window_manager
    run_and_exit "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
export QUILLBECK_IN_XVFB=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
