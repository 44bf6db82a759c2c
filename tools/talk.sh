#!/usr/bin/env bash
# talk.sh - builds the presentation, makes the demo deck in build/deck if it
# is not there, and starts the talk full screen in that folder.
#   tools/talk.sh [DECK_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/deps.sh"
need_packages "${TALK_PACKAGES[@]}"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target marvido marvido-deck
deck=${1:-$root/build/deck}
if [ ! -e "$deck" ]; then
    "$root/build/marvido-deck" make "$deck"
fi
cd "$deck"
# The presentation reports nothing, so say it here when it cannot open.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to show the talk on: run this in a desktop session." >&2
    exit 1
fi
exec "$root/build/marvido"
