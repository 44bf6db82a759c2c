#!/usr/bin/env bash
# marvido-deck record on a real (virtual) X screen: the pointer moved with
# xdotool over a slide of the demo deck is recorded, ended by a click or
# Escape, cancelled by Alt+F4, and refused without a display; it starts with
# the first move (--keep-lead keeps the wait); the gaze of the fake tracker
# takes the pointer's place with --gaze; a slide of a deck's talk.toml is
# recorded by its own number.
#   deck_record.sh MARVIDO_DECK MARVIDO_FAKE_TRACKER    (run on an Xvfb screen)
set -u
tool=$1
tracker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$tool" make "$work/deck" >/dev/null || { echo "FAIL: make" >&2; exit 1; }

# Starts a recording of slide $1 into $2, waits for its window, then runs
# the xdotool commands that follow; the recording's status is in $status.
# Options for record go in the array record_options.
record_options=()
record() {
    local slide=$1 out=$2
    shift 2
    "$tool" record "$slide" "$out" --deck "$work/deck" "${record_options[@]}" >"$work/log" 2>&1 &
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

# The clock starts at the first move: a wait of a second before it is not
# replayed, unless --keep-lead keeps it.
record 2.2 "$work/lead.asc" "sleep 1" "mousemove 120 110" "mousemove 320 210" "click 1"
[ "$status" = 0 ] || fail "a wait: status $status: $(cat "$work/log")"
grep -q "It starts with the first move" "$work/log" || fail "a wait: $(cat "$work/log")"
last=$(tail -n 2 "$work/lead.asc" | head -n 1 | awk '{print $4}')
[ "$(head -n 1 "$work/lead.asc")" = "0 0" ] && [ "$last" -lt 900 ] ||
    fail "a wait is replayed: $(head -c 400 "$work/lead.asc")"
record_options=(--keep-lead)
record 2.2 "$work/kept.asc" "sleep 1" "mousemove 130 120" "mousemove 330 220" "click 1"
record_options=()
last=$(tail -n 2 "$work/kept.asc" | head -n 1 | awk '{print $4}')
[ "$status" = 0 ] && [ "$last" -ge 1000 ] || fail "--keep-lead: status $status: $(head -c 400 "$work/kept.asc")"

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

# The tracker's gaze, fixed at (420, 260), stands in for the pointer while it
# is fresh; the pointer's move to (100, 100) is not recorded.
"$tracker" --opengaze 127.0.0.1:0 --path fixed --at 420,260 --rate 200 >"$work/tracker" 2>&1 &
tracker_pid=$!
for _ in $(seq 100); do
    grep -q "listening on" "$work/tracker" && break
    sleep 0.05
done
port=$(sed -n 's/.*opengaze:127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/tracker")
record_options=(--gaze "opengaze:$port" --gaze-timeout 1000)
record 2.5 "$work/tracked.asc" "mousemove 100 100" "click 1"
kill "$tracker_pid" 2>/dev/null
wait "$tracker_pid" 2>/dev/null
[ "$status" = 0 ] || fail "--gaze: status $status: $(cat "$work/log")"
grep -q "^420 260 0 " "$work/tracked.asc" || fail "--gaze: no tracker's gaze: $(head -c 400 "$work/tracked.asc")"
grep -q "^100 100 0 " "$work/tracked.asc" && fail "--gaze: the pointer was recorded while the tracker was fresh"
grep -q "From opengaze:127.0.0.1:$port: " "$work/log" || fail "--gaze: $(cat "$work/log")"

# A source that sends nothing: the pointer stands in, and a click still ends it.
record_options=(--gaze "udp:$port")
record 2.5 "$work/quiet.asc" "mousemove 150 120" "click 1"
[ "$status" = 0 ] || fail "a quiet source: status $status: $(cat "$work/log")"
grep -q "^150 120 0 " "$work/quiet.asc" || fail "a quiet source: $(head -c 400 "$work/quiet.asc")"
grep -q "None of them from udp" "$work/log" || fail "a quiet source: $(cat "$work/log")"
record_options=()

# A deck's own talk: slide 1.2 of its talk.toml is the demo's slide 2.5.
cat >"$work/deck/talk.toml" <<'TALK'
[[section]]
name = "Scenes"
[[section.slide]]
image_a = "orange.bmp"
image_c = "cm1_fg.bmp"
window = 30
[[section.slide]]
image_a = "purple.bmp"
image_c = "cm1_fg.bmp"
window = 30
recording = "mine.asc"
gaze = "once"
TALK
record 1.2 "$work/mine.asc" "mousemove 240 180" "key Escape"
[ "$status" = 0 ] || fail "talk.toml: status $status: $(cat "$work/log")"
grep -q "^240 180 0 " "$work/mine.asc" || fail "talk.toml: $(head -c 400 "$work/mine.asc")"
grep -q "Note:" "$work/log" && fail "talk.toml: mine.asc is the slide's own recording: $(cat "$work/log")"
"$tool" record 2.5 "$work/none.asc" --deck "$work/deck" >"$work/log" 2>&1
status=$?
[ "$status" = 2 ] && grep -q '"2.5" is not a slide of the talk; the slides are 0.1-0.2, 1.1-1.2' "$work/log" ||
    fail "talk.toml: slide 2.5: status $status: $(cat "$work/log")"
printf '[[section]]\nwindow = 3\n' >"$work/deck/talk.toml"
"$tool" record 1.1 "$work/none.asc" --deck "$work/deck" >"$work/log" 2>&1
status=$?
[ "$status" = 1 ] && grep -q "talk.toml:2:1: section 1: unknown key" "$work/log" ||
    fail "a broken talk.toml: status $status: $(cat "$work/log")"
[ ! -e "$work/none.asc" ] || fail "a refused recording left a file"

for left in "$work"/.*.asc.*; do
    [ -e "$left" ] && fail "a temporary file is left: $left"
done
[ "$failures" = 0 ] &&
    echo "ok: recorded on an X screen, from the first move, scaled, ended, cancelled, refused without a display," \
        "from a tracker, by a talk file"
exit $((failures > 0))
