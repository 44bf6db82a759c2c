#!/usr/bin/env bash
# marvido-deck record on a real (virtual) X screen: the pointer moved with
# xdotool over a slide of the demo deck is recorded, ended by a click or
# Escape, cancelled by Alt+F4, and refused without a display.
#   deck_record.sh MARVIDO_DECK    (run on an Xvfb screen)
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$tool" make "$work/deck" >/dev/null || { echo "FAIL: make" >&2; exit 1; }

# Starts a recording of slide $1 into $2, waits for its window, then runs
# the xdotool commands that follow; the recording's status is in $status.
record() {
    local slide=$1 out=$2
    shift 2
    "$tool" record "$slide" "$out" --deck "$work/deck" >"$work/log" 2>&1 &
    local pid=$!
    for _ in $(seq 100); do
        xdotool search --name "Marvido: recording" >/dev/null 2>&1 && break
        sleep 0.05
    done
    sleep 0.2
    for step in "$@"; do
        # shellcheck disable=SC2086  # each step is an xdotool command line
        xdotool $step
        sleep 0.05
    done
    wait "$pid"
    status=$?
}

record 2.2 "$work/cmm.asc" "mousemove 100 100" "mousemove 300 200" "mousemove 500 400" "click 1"
[ "$status" = 0 ] || fail "a click: status $status: $(cat "$work/log")"
for point in "100 100 0" "300 200 0" "500 400 0"; do
    grep -q "^$point " "$work/cmm.asc" || fail "the recording lacks $point: $(head -c 400 "$work/cmm.asc")"
done
tail -n 1 "$work/cmm.asc" | grep -q " -1$" || fail "the recording does not end with -1"
cp "$work/cmm.asc" "$work/deck/cmm.asc"
"$tool" check "$work/deck" >"$work/check" || fail "check after the recording: $(cat "$work/check")"

# Slide 3.9 scales its recording by 1.25: the pointer at (500, 250) is written as (400, 200).
record 3.9 "$work/chess.asc" "mousemove 500 250" "key Escape"
[ "$status" = 0 ] || fail "Escape: status $status: $(cat "$work/log")"
grep -q "^400 200 0 " "$work/chess.asc" || fail "scaled: $(head -c 400 "$work/chess.asc")"

record 1.2 "$work/cancelled.asc" "mousemove 200 200" "key alt+F4"
[ "$status" = 1 ] || fail "Alt+F4: status $status"
grep -q "nothing was written" "$work/log" || fail "Alt+F4: $(cat "$work/log")"
[ ! -e "$work/cancelled.asc" ] || fail "Alt+F4 left a file"

env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$tool" record 1.2 "$work/none.asc" --deck "$work/deck" \
    >"$work/log" 2>&1
status=$?
[ "$status" = 1 ] || fail "no display: status $status"
grep -q "no display" "$work/log" || fail "no display: $(cat "$work/log")"
[ ! -e "$work/none.asc" ] || fail "no display left a file"

for left in "$work"/.*.asc.*; do
    [ -e "$left" ] && fail "a temporary file is left: $left"
done
[ "$failures" = 0 ] && echo "ok: recorded on an X screen, scaled, ended, cancelled and refused without a display"
exit $((failures > 0))
