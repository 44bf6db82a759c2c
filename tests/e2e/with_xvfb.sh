#!/usr/bin/env bash
# Runs a command on a fresh Xvfb screen of its own.
#   with_xvfb.sh WIDTHxHEIGHT COMMAND [ARGUMENT...]
set -u
size=$1
shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (package xvfb)" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: an X server resets when its last client leaves, and a client
# that connects during the reset is dropped (ECONNRESET). A test's helper
# (xdotool, a grab) leaving just before the program connects is that case:
# under load it made the program report that it cannot open a display.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
server=$!
read -r -t 20 display <"$fifo"
rm -f "$fifo"
if [ -z "${display:-}" ]; then
    echo "Xvfb did not start" >&2
    kill "$server" 2>/dev/null
    exit 1
fi
export DISPLAY=":$display"
"$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
