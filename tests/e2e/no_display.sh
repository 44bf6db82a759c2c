#!/usr/bin/env bash
# Without a usable display the program says why in one line on stderr and
# ends at once with status 1; it does not fall back to a driver that shows
# nothing unless SDL_VIDEODRIVER asks for one, and then SIGTERM ends it.
set -u
marvido=$1
# No deck here: --anyway gives the built-in talk, so that the display is
# what fails.
failures=0
out=$(mktemp)
trap 'rm -f "$out"' EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# A display number no X server listens on.
stale=97
while [ -e "/tmp/.X11-unix/X$stale" ] || [ -e "/tmp/.X$stale-lock" ]; do stale=$((stale + 1)); done

# without_display NAME EXPECTED-START ENV...: runs the program with the
# environment changed so; it must end at once. The bound is for a program
# that waits (for a server, a fallback driver, a timeout), not for speed: a
# sanitizer build on a loaded machine takes over a second to start and end.
without_display() {
    local name=$1 expected=$2
    shift 2
    local start end status lines
    start=$(date +%s%N)
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" timeout 10 "$marvido" --anyway >/dev/null 2>"$out"
    status=$?
    end=$(date +%s%N)
    lines=$(wc -l <"$out")
    [ "$status" -eq 1 ] || fail "$name: exit status $status, not 1"
    [ "$lines" -eq 1 ] || fail "$name: $lines lines on stderr, not 1: $(cat "$out")"
    case "$(head -n 1 "$out")" in
    "$expected"*) ;;
    *) fail "$name: the message is \"$(head -n 1 "$out")\", not \"$expected...\"" ;;
    esac
    [ $(((end - start) / 1000000)) -lt 5000 ] || fail "$name: took $(((end - start) / 1000000)) ms"
    [ "$failures" -eq 0 ] && echo "ok: $name: status 1, \"$(cat "$out")\""
}

without_display "a stale DISPLAY" "marvido: cannot open a display (DISPLAY=:$stale): " DISPLAY=":$stale"
without_display "no DISPLAY" "marvido: cannot open a display (DISPLAY is not set): " -u DISPLAY
# As in a desktop session without a Wayland compositor.
runtime=$(mktemp -d)
without_display "a stale DISPLAY in a session" "marvido: cannot open a display (DISPLAY=:$stale): " \
    DISPLAY=":$stale" XDG_RUNTIME_DIR="$runtime"
rmdir "$runtime"

# Asked for by name, the dummy driver runs the talk unseen until a signal.
env -u WAYLAND_DISPLAY DISPLAY=":$stale" SDL_VIDEODRIVER=dummy "$marvido" --anyway >/dev/null 2>"$out" &
child=$!
sleep 0.5
if kill -0 "$child" 2>/dev/null; then
    kill -TERM "$child"
    wait "$child"
    status=$?
    if [ "$status" -eq 0 ]; then echo "ok: SDL_VIDEODRIVER=dummy runs until SIGTERM, then status 0"
    else fail "SDL_VIDEODRIVER=dummy: status $status after SIGTERM, not 0"; fi
else
    wait "$child"
    fail "SDL_VIDEODRIVER=dummy: ended by itself with status $?: $(cat "$out")"
fi

[ "$failures" -eq 0 ]
