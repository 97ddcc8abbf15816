#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb, Mesa's software OpenGL) with a window
# manager, and exits with the command's exit code. An existing display is used as it is.
#
# with-display.sh --own <command>: always starts a display of its own for the command, so
# that tests that move the pointer, type keys or take screenshots can run beside others.
set -euo pipefail

# Waits until the window manager on $DISPLAY answers.
wait_for_window_manager() {
    for _ in $(seq 1 100); do
        wmctrl -m >/dev/null 2>&1 && return 0
        sleep 0.1
    done
}

if [ "${1:-}" = --own ]; then
    shift
    # Xvfb picks a free display number itself and writes it to the file: no race with
    # displays other tests start at the same time.
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    server=$!
    for _ in $(seq 1 200); do
        [ -s "$number_file" ] && break
        sleep 0.05
    done
    if [ ! -s "$number_file" ]; then
        echo "with-display.sh: Xvfb did not start" >&2
        kill "$server" 2>/dev/null || true
        rm -f "$number_file"
        exit 1
    fi
    export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
    rm -f "$number_file"
    openbox >/dev/null 2>&1 &
    wm=$!
    wait_for_window_manager
    set +e
    "$@"
    rc=$?
    kill "$wm" "$server" 2>/dev/null
    wait "$wm" "$server" 2>/dev/null
    exit $rc
fi

if [ "${QUILLBECK_IN_XVFB:-}" = 1 ]; then
    # Inside xvfb-run: start the window manager, wait until it answers, run the command.
    unset QUILLBECK_IN_XVFB
    openbox >/dev/null 2>&1 &
    wm=$!
    wait_for_window_manager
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
