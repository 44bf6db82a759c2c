#!/usr/bin/env bash
# Runs a command on a fresh Xvfb display of its own.
#   with_xvfb.sh [--xinerama] WIDTHxHEIGHT[,WIDTHxHEIGHT...] COMMAND [ARGUMENT...]
# Several sizes make as many X screens (:N.0, :N.1, ...; DISPLAY is :N, its
# first); --xinerama joins them into one (Xvfb lays them all at 0, 0).
set -u
xinerama=()
if [ "${1:-}" = --xinerama ]; then
    xinerama=(+xinerama)
    shift
fi
screens=()
number=0
IFS=, read -r -a sizes <<<"$1"
for size in "${sizes[@]}"; do
    screens+=(-screen "$number" "${size}x24")
    number=$((number + 1))
done
shift
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (package xvfb)" >&2; exit 1; }
fifo=$(mktemp -u)
mkfifo "$fifo"
# -noreset: an X server resets when its last client leaves, and a client
# that connects during the reset is dropped (ECONNRESET). A test's helper
# (xdotool, a grab) leaving just before the program connects is that case:
# under load it made the program report that it cannot open a display.
Xvfb -displayfd 3 "${xinerama[@]}" "${screens[@]}" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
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
