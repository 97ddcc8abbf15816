#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb, Mesa's software OpenGL) with a window
# manager, and exits with the command's exit code. An existing display is used as it is.
#   with-display.sh --own <command>   always starts a display for the command alone, so that
#                                     tests that move the pointer, press keys or take
#                                     screenshots can run beside others
set -euo pipefail

# Starts openbox on $DISPLAY and waits until it answers (a loaded machine may take seconds);
# one that has not answered in 10 s is started again, twice at most. Its messages go to
# $wm_log.
start_window_manager() {
    for attempt in 1 2 3; do
        openbox >>"$wm_log" 2>&1 &
        wm=$!
        for _ in $(seq 1 100); do
            wmctrl -m >/dev/null 2>&1 && return
            sleep 0.1
        done
        echo "The window manager did not answer on $DISPLAY within 10 s (attempt $attempt):" \
            "$(tr '\n' ' ' <"$wm_log")" >&2
        kill "$wm" 2>/dev/null || true
        wait "$wm" 2>/dev/null || true
    done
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

# Starts an Xvfb of our own on a free display and exports DISPLAY. Numbers are drawn at
# random from a wide range rather than taken lowest first (as -displayfd and xvfb-run -a
# do), so that a display is not reused while the server that just left it still holds its
# socket; the server is ours once its lock file holds its pid and it answers.
start_own_server() {
    for _ in $(seq 1 20); do
        local number=$((200 + RANDOM % 800))
        # -noreset: a server resets when its last client leaves, and refuses connections while
        # it does, which the checks below (each a client that leaves) would set off.
        Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
        server=$!
        for _ in $(seq 1 200); do
            kill -0 "$server" 2>/dev/null || break
            if [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$number-lock")" = "$server" ] &&
                DISPLAY=":$number" xdotool getdisplaygeometry >/dev/null 2>&1; then
                export DISPLAY=":$number"
                return 0
            fi
            sleep 0.05
        done
        # Gone already when the number was taken.
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    done
    echo "No virtual display could be started:" >&2
    cat "$work/xvfb.log" >&2
    return 1
}

if [ "${1:-}" = --own ]; then
    shift
    # GoogleTest's discovery lists a program's tests through the same command; listing
    # needs no display.
    for argument in "$@"; do
        [ "$argument" = --gtest_list_tests ] && exec "$@"
    done
    work=$(mktemp -d)
    wm_log=$work/openbox.log
    trap 'kill "${wm:-}" "${server:-}" 2>/dev/null; wait "${server:-}" 2>/dev/null; rm -rf "$work"' EXIT
    start_own_server
    start_window_manager
    set +e
    "$@"
    exit $?
fi

if [ "${QUILLBECK_IN_XVFB:-}" = 1 ]; then
    # Inside xvfb-run.
    unset QUILLBECK_IN_XVFB
    wm_log=/dev/null
    start_window_manager
    run_and_exit "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
export QUILLBECK_IN_XVFB=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
