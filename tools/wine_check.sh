#!/usr/bin/env bash
# wine_check.sh - marvido.exe, the Windows build, under Wine on an Xvfb
# screen of 1024 x 768, checked against what our own software GDI renders
# for the same slides, times and gaze (tests/wine/wine_check.cpp); on the
# overview slide UDP datagrams sent to its --gaze source move the window.
#   tools/wine_check.sh
# Builds the presets windows (build-win/: marvido.exe, gdi_probe.exe) and
# default (build/: the checker, marvido-deck), makes the demo deck in
# build/wine-check/deck and keeps Wine's prefix in build/wine-check/prefix.
# Pictures of failed comparisons go to build/wine-check/shots.
set -euo pipefail
case "${1:-}" in
    "") ;;
    -h|--help) echo "usage: tools/wine_check.sh"; exit 0 ;;
    *) echo "tools/wine_check.sh: unexpected argument \"$1\"" >&2; echo "usage: tools/wine_check.sh" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source "$root/tools/deps.sh"
need_packages "${TEST_PACKAGES[@]}"
jobs=$(nproc)
start=$SECONDS

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs" --target marvido gdi_probe
cmake --preset default >/dev/null
cmake --build --preset wine -j "$jobs"
work=$root/build/wine-check
rm -rf "$work/deck"
mkdir -p "$work"
"$root/build/marvido-deck" make "$work/deck" >/dev/null
echo "built in $((SECONDS - start)) s"

# A prefix of our own; no installer dialogs for components the talk does not use.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
# Wine's server and desktop process for this prefix outlive its programs for
# a while: end them while their X screen is still there.
"$root/tests/e2e/with_xvfb.sh" 1024x768 bash -c '"$@"; status=$?; wineserver -k 2>/dev/null; exit $status' \
    wine_check "$root/build/tests/wine_check" "$root/build-win/marvido.exe" "$root/build-win/gdi_probe.exe" \
    "$work/deck" "$work" || status=$?
echo "wine_check: $((SECONDS - start)) s in all"
exit $status
