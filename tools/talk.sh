#!/usr/bin/env bash
# talk.sh - builds the presentation, makes the demo deck in build/deck if it
# is not there, checks the deck and gives the talk from that folder, full
# screen.
set -euo pipefail
usage="usage: tools/talk.sh [--anyway] [DIR] [-- MARVIDO_OPTION...]
  DIR        the folder of the talk's files (default: build/deck, made with the
             demo deck when it is not there)
  --anyway   give the talk even when marvido-deck check finds problems (or the
             folder holds no talk: then the built-in one, on white slides)
  -- ...     options for marvido itself (marvido --help lists them)"
anyway=0
deck=
passed=()
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) echo "$usage"; exit 0 ;;
        --anyway) anyway=1 ;;
        --) shift; passed=("$@"); break ;;
        -*) echo "tools/talk.sh: unknown option \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
        *)
            [ -z "$deck" ] || { echo "tools/talk.sh: one folder at most" >&2; echo "$usage" >&2; exit 2; }
            deck=$1 ;;
    esac
    shift
done
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "$deck" ]; then
    # A folder given must be there: a typing error is not a place for the demo deck.
    [ -e "$deck" ] || { echo "tools/talk.sh: $deck does not exist (marvido-deck make $deck writes the demo deck there)" >&2; exit 1; }
    [ -d "$deck" ] || { echo "tools/talk.sh: $deck is not a folder" >&2; exit 1; }
    deck=$(cd "$deck" && pwd)
fi
# The presentation reports nothing, so say it here, before building, when it cannot open.
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "tools/talk.sh: no display to show the talk on: run this in a desktop session." >&2
    exit 1
fi
source "$root/tools/deps.sh"
need_packages "${TALK_PACKAGES[@]}"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target marvido marvido-deck marvido-deck-window
if [ -z "$deck" ]; then
    deck=$root/build/deck
    [ -e "$deck" ] || "$root/build/marvido-deck" make "$deck"
fi
display=()
if size=$("$root/build/marvido-deck-window" display-size 2>/dev/null); then
    display=(--display "$size")
fi
if ! "$root/build/marvido-deck" check "$deck" "${display[@]}"; then
    if [ "$anyway" = 0 ]; then
        echo "tools/talk.sh: the deck has problems (above); tools/talk.sh --anyway gives the talk all the same." >&2
        exit 1
    fi
    echo "tools/talk.sh: giving the talk all the same (--anyway)." >&2
fi
# The folder goes to the program, which finds every file of the talk there;
# --anyway also lets it give the built-in talk in a folder that holds none.
anyway_option=()
[ "$anyway" = 1 ] && anyway_option=(--anyway)
exec "$root/build/marvido" "${anyway_option[@]}" "${passed[@]}" "$deck"
