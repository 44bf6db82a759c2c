#!/usr/bin/env bash
# Gaze-to-pixel latency of the soft-edged window against the hard one, in the
# running program: build/bench/latency gives the talk with the program and
# then with soft_marvido (the same program with a 16-pixel soft edge on every
# window) on one Xvfb screen, unscaled, and the 348-pixel window's medians
# are set against each other and the aim.
#   bench/soft_latency.sh MARVIDO SOFT_MARVIDO [SIZE [MOVES]]
set -eu
usage="usage: bench/soft_latency.sh MARVIDO SOFT_MARVIDO [SIZE [MOVES]]"
case "${1:-}" in -h|--help) sed -n 2,7p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -ge 2 ] && [ $# -le 4 ] || { echo "$usage" >&2; exit 2; }
here=$(cd "$(dirname "$0")/.." && pwd)
hard=$(realpath "$1")
soft=$(realpath "$2")
size=${3:-1920x1080}
moves=${4:-400}
case "$size" in *x*) ;; *) echo "bench/soft_latency.sh: SIZE is WxH, not \"$size\"" >&2; echo "$usage" >&2; exit 2 ;; esac
case "$moves" in ''|*[!0-9]*) echo "bench/soft_latency.sh: MOVES is a number, not \"$moves\"" >&2; echo "$usage" >&2; exit 2 ;; esac
tool=${LATENCY_TOOL:-$here/build/bench/latency}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$here/tests/e2e/with_xvfb.sh" "$size" sh -c "
    echo '== hard edge'; '$tool' '$hard' --moves $moves --screen native
    echo '== soft edge'; '$tool' '$soft' --moves $moves --screen native" | tee "$out"
# The median of a case in the first (hard) and second (soft) run.
median() { grep -F "$1" "$out" | sed -n "${2}p" | sed 's/.*median *\([0-9.]*\) ms.*/\1/'; }
for case in "348-pixel window, 2-pixel step" "348-pixel window, jump by 348"; do
    h=$(median "$case" 1)
    s=$(median "$case" 2)
    [ -n "$h" ] && [ -n "$s" ] || { echo "bench/soft_latency.sh: no median of \"$case\"" >&2; exit 1; }
    awk -v c="$case" -v h="$h" -v s="$s" \
        'BEGIN { printf "%s: soft edge %.2f ms / hard edge %.2f ms = %.2f (aim: at most 1.3)\n", c, s, h, s / h }'
done
