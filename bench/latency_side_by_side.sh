#!/usr/bin/env bash
# Gaze-to-pixel latency, CPU, wake-ups and the flicker's phases of two builds
# of the program side by side on one Xvfb screen, each unscaled (--screen
# native) and scaled (the deck's 800 x 600), BEFORE then AFTER in turn,
# ROUNDS times, all in one run of build/bench/latency --before.
#   bench/latency_side_by_side.sh BEFORE AFTER [SIZE [MOVES [ROUNDS]]]
set -eu
usage="usage: bench/latency_side_by_side.sh BEFORE AFTER [SIZE [MOVES [ROUNDS]]]"
case "${1:-}" in -h|--help) sed -n 2,6p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -ge 2 ] && [ $# -le 5 ] || { echo "$usage" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
size=${3:-1920x1080}
moves=${4:-400}
rounds=${5:-1}
case "$size" in *x*) ;; *) echo "bench/latency_side_by_side.sh: SIZE is WxH, not \"$size\"" >&2; echo "$usage" >&2; exit 2 ;; esac
case "$moves" in ''|*[!0-9]*) echo "bench/latency_side_by_side.sh: MOVES is a number, not \"$moves\"" >&2; echo "$usage" >&2; exit 2 ;; esac
case "$rounds" in ''|*[!0-9]*) echo "bench/latency_side_by_side.sh: ROUNDS is a number, not \"$rounds\"" >&2; echo "$usage" >&2; exit 2 ;; esac
tool=${LATENCY_TOOL:-$here/build/bench/latency}
"$here/tests/e2e/with_xvfb.sh" "$size" "$tool" "$after" --before "$before" --moves "$moves" --rounds "$rounds" --screen both
