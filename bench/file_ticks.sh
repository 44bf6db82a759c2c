#!/usr/bin/env bash
# The frame tick against a deck's worst files (bench/file_ticks.cpp): builds
# file_ticks, marvido and marvido-deck with AddressSanitizer and UBSan (in
# build-asan-bench/) or Release (build-release/), and runs them on an Xvfb
# screen of its own.
#   bench/file_ticks.sh [asan|release] [SECONDS [WxH]]
set -euo pipefail
usage="usage: bench/file_ticks.sh [asan|release] [SECONDS [WxH]]"
case "${1:-}" in -h|--help) echo "$usage"; sed -n 2,5p "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
[ $# -le 3 ] || { echo "$usage" >&2; exit 2; }
build=${1:-asan}
seconds=${2:-5}
size=${3:-1024x768}
case "$build" in asan|release) ;; *) echo "bench/file_ticks.sh: unknown build \"$build\"" >&2; echo "$usage" >&2; exit 2 ;; esac
case "$seconds" in ''|*[!0-9]*) echo "bench/file_ticks.sh: SECONDS is a whole number, not \"$seconds\"" >&2; exit 2 ;; esac
case "$size" in *[0-9]x[0-9]*) ;; *) echo "bench/file_ticks.sh: WxH is a size such as 1024x768, not \"$size\"" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "$build" = asan ]; then
    dir=build-asan-bench
    cmake --preset asan -B "$dir" -DMARVIDO_BENCH=ON >/dev/null
    export LSAN_OPTIONS="suppressions=$root/tests/e2e/lsan.supp:print_suppressions=0"
else
    dir=build-release
    cmake --preset release >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target file_ticks marvido marvido-deck | tail -1
echo "$build build, $size display, $seconds s a case (the scanpath: until it is whole and a second more)"
"$root/tests/e2e/with_xvfb.sh" "$size" "$dir/bench/file_ticks" "$dir/marvido" "$dir/marvido-deck" "$seconds"
