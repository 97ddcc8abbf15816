#!/usr/bin/env bash
# screenshot-run.sh SECONDS PNG PROGRAM [ARGS...]
# Starts PROGRAM on the current display, lets it run, saves a screenshot of its
# "Quillbeck" window, asks the window manager to close the window and exits with the
# program's exit code.
set -uo pipefail
seconds=$1
png=$2
shift 2

"$@" &
program=$!

window=""
for _ in $(seq 1 100); do
    window=$(xdotool search --name '^Quillbeck$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$window" ]; then
    echo "The Quillbeck window did not appear" >&2
    wait "$program"
    rc=$?
    exit $(( rc == 0 ? 1 : rc ))
fi

sleep "$seconds"
import -window "$window" "$png" || echo "Could not save $png" >&2
# By id: wmctrl matches titles by substring and would close any "...quillbeck..." window.
wmctrl -i -c "$window"

for _ in $(seq 1 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
    echo "The program did not exit after the window was closed" >&2
    kill "$program"
fi
wait "$program"
