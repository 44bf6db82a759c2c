#!/usr/bin/env bash
# wine_check.sh - marvido.exe, the Windows build, under Wine on an Xvfb
# screen of 1024 x 768, checked against what our own software GDI renders
# for the same slides, times and gaze (tests/wine/wine_check.cpp).
#   tools/wine_check.sh
# Builds build-win/ (marvido.exe, gdi_probe.exe) and build-wine/ (the
# checker, marvido-deck), makes the demo deck in build-wine/deck and keeps
# Wine's prefix in build-wine/wineprefix. Pictures of failed comparisons go
# to build-wine/wine-check/shots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/deps.sh"
need_packages "${TALK_PACKAGES[@]}" libgtest-dev xvfb xdotool g++-mingw-w64-x86-64 wine wine64
jobs=$(nproc)
start=$SECONDS

cmake -S "$root" -B "$root/build-win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-win" -j "$jobs" --target marvido gdi_probe
cmake -S "$root" -B "$root/build-wine" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARVIDO_BENCH=OFF >/dev/null
cmake --build "$root/build-wine" -j "$jobs" --target wine_check marvido-deck
rm -rf "$root/build-wine/deck"
"$root/build-wine/marvido-deck" make "$root/build-wine/deck" >/dev/null
echo "built in $((SECONDS - start)) s"

# A prefix of our own; no installer dialogs for components the talk does not use.
export WINEPREFIX=$root/build-wine/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
# Wine's server and desktop process for this prefix outlive its programs for
# a while: end them while their X screen is still there.
"$root/tests/e2e/with_xvfb.sh" 1024x768 bash -c '"$@"; status=$?; wineserver -k 2>/dev/null; exit $status' \
    wine_check "$root/build-wine/tests/wine_check" "$root/build-win/marvido.exe" "$root/build-win/gdi_probe.exe" \
    "$root/build-wine/deck" "$root/build-wine/wine-check" || status=$?
echo "wine_check: $((SECONDS - start)) s in all"
exit $status
