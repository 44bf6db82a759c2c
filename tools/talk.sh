#!/usr/bin/env bash
# talk.sh - builds the presentation, makes the demo deck at the display's
# size in build/deck-WxH if it is not there, checks the deck and gives the
# talk from that folder, full screen.
set -euo pipefail
usage="usage: tools/talk.sh [--anyway] [--size WxH] [DIR] [-- MARVIDO_OPTION...]
  DIR         the folder of the talk's files (default: build/deck-WxH, made with
              the demo deck drawn at the display's size when it is not there)
  --size WxH  the demo deck's size instead of the display's, 320x240 to
              7680x4320 (build/deck-WxH; not with DIR)
  --anyway    give the talk even when marvido-deck check finds problems (or the
              folder holds no talk: then the built-in one, on white slides)
  -- ...      options for marvido itself (marvido --help lists them)"
anyway=0
deck=
size=
passed=()
# A talk's size: WxH, 320x240 to 7680x4320, digits alone.
talk_size() {
    [[ "$1" =~ ^([1-9][0-9]{0,3})x([1-9][0-9]{0,3})$ ]] || return 1
    local w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]}
    [ "$w" -ge 320 ] && [ "$w" -le 7680 ] && [ "$h" -ge 240 ] && [ "$h" -le 4320 ]
}
while [ $# -gt 0 ]; do
    case "$1" in
        -h|--help) echo "$usage"; exit 0 ;;
        --anyway) anyway=1 ;;
        --size)
            if [ $# -lt 2 ] || ! talk_size "$2"; then
                echo "tools/talk.sh: --size wants the deck's size such as 1920x1080 (320x240 to 7680x4320), not \"${2:-}\"" >&2
                echo "$usage" >&2
                exit 2
            fi
            size=$2
            shift ;;
        --) shift; passed=("$@"); break ;;
        -*) echo "tools/talk.sh: unknown option \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
        *)
            [ -z "$deck" ] || { echo "tools/talk.sh: one folder at most" >&2; echo "$usage" >&2; exit 2; }
            deck=$1 ;;
    esac
    shift
done
if [ -n "$size" ] && [ -n "$deck" ]; then
    echo "tools/talk.sh: --size makes the demo deck; a folder of your own has its own size" >&2
    echo "$usage" >&2
    exit 2
fi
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
display=()
if shown=$("$root/build/marvido-deck-window" display-size 2>/dev/null); then
    display=(--display "$shown")
fi
if [ -z "$deck" ]; then
    # The demo deck at the display's own size, drawn unscaled and crisp; a
    # display beyond a talk's sizes gets the 800 x 600 deck, scaled.
    if [ -z "$size" ]; then
        size=800x600
        if [ ${#display[@]} -gt 0 ] && talk_size "${display[1]}"; then size=${display[1]}; fi
    fi
    deck=$root/build/deck-$size
    [ -e "$deck" ] || "$root/build/marvido-deck" make "$deck" --size "$size"
fi
# The program's viewing figures turn the talk's angles into pixels: the
# check measures them the same way.
viewing=()
for ((i = 0; i + 1 < ${#passed[@]}; ++i)); do
    [ "${passed[$i]}" = --viewing ] && viewing=(--viewing "${passed[$((i + 1))]}")
done
if ! "$root/build/marvido-deck" check "$deck" "${display[@]}" "${viewing[@]}"; then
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
