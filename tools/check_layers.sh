#!/usr/bin/env bash
# check_layers.sh - the presentation's folders include one another one way
# only, bottom to top: cmdline, platform, state, engine, recording, slides,
# shell. A
# file may include its own folder and those below it; every other folder of
# the tree (the deck tool, the tests) is above them all.
#
#   tools/check_layers.sh [ROOT]    (default: the tree this script is in)
#
# Prints each upward include as FILE:LINE: FOLDER includes HEADER and ends
# with 1 when there is one, 0 when there is none.
set -euo pipefail
usage="usage: tools/check_layers.sh [ROOT]"
case "${1:-}" in
    -h|--help) echo "$usage"; exit 0 ;;
    -*) echo "check_layers.sh: unknown option \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
esac
[ $# -le 1 ] || { echo "$usage" >&2; exit 2; }
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
[ -d "$root" ] || { echo "check_layers.sh: no folder \"$root\"" >&2; echo "$usage" >&2; exit 2; }

layers=(cmdline platform state engine recording slides shell)
# The one call that goes up, as the described design makes it: the slide
# script quits the presentation on the way back from the title slide.
allowed=("slides/script.cpp shell/quit.h")

rank() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo "${#layers[@]}"
}

found=0
for layer in "${layers[@]}"; do
    [ -d "$root/$layer" ] || continue
    own=$(rank "$layer")
    while IFS= read -r file; do
        relative=${file#"$root"/}
        while IFS=: read -r line header; do
            # "name.h" alone is a header of the file's own folder.
            [[ $header == */* ]] || continue
            folder=${header%%/*}
            # Outside the tree (a library's own folder) is no layer.
            [ -d "$root/$folder" ] || continue
            [ "$(rank "$folder")" -gt "$own" ] || continue
            for pair in "${allowed[@]}"; do
                [ "$pair" = "$relative $header" ] && continue 2
            done
            echo "$relative:$line: $layer includes $header, from above it"
            found=1
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
            sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)
    done < <(find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done
exit "$found"
