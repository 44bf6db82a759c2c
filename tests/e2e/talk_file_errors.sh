#!/usr/bin/env bash
# A wrong talk.toml ends the program with status 1 and a message naming the
# place, before it tries to open its window: without a display, a program that
# got as far as its window says that it cannot open one instead.
#   talk_file_errors.sh MARVIDO
set -u
marvido=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
slide='[[section]]
[[section.slide]]
image_a = "a.bmp"'

# expect STATUS FIRST-LINE TALK-FILE-TEXT [ARGUMENT...]; the first line of
# stderr must begin with FIRST-LINE.
expect() {
    local want_status=$1 want_line=$2 text=$3
    shift 3
    rm -rf "$work/deck" && mkdir "$work/deck"
    printf '%s\n' "$text" >"$work/deck/talk.toml"
    local status
    (cd "$work/deck" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 10 "$marvido" "$@" \
        >"$work/out" 2>"$work/err")
    status=$?
    local line
    line=$(head -n 1 "$work/err")
    if [ "$status" -ne "$want_status" ] || [[ "$line" != "$want_line"* ]]; then
        echo "FAIL: status $status (not $want_status), said \"$line\" (not \"$want_line\") for:" >&2
        cat "$work/deck/talk.toml" >&2
        failures=$((failures + 1))
    else
        echo "ok: status $status${want_line:+: $want_line}${*:+ ($*)}"
    fi
}

expect 1 'talk.toml:4:8: slide 1.1: mode must be "window", "inverse", "flicker-window" or "flicker-inverse" (or 5, 4, 7, 6), not 9' "$slide
mode = 9"
expect 1 'talk.toml:1:1: unknown key "speaker" (a talk has size, viewing, title, overview and [[section]] tables)' "speaker = \"me\"
$slide"
expect 1 'talk.toml:1:1: no [[section]] tables; a talk has one to five sections' 'title = { image_a = "a.bmp" }'
expect 1 "talk.toml:1:11: Error while parsing table header: expected ']', saw '\\n'; a table's header is [name] or [[name]]" '[[section]
[[section.slide]]
image_a = "a.bmp"'
# A good talk file: on to the window, which cannot open here.
expect 1 'marvido: cannot open a display' "$slide"
# --help stands, whatever the talk file says.
expect 0 '' 'nonsense' --help

[ "$failures" -eq 0 ] || exit 1
