#!/usr/bin/env bash
# Without a display the program ends at once with exit code -1.
marvido=$1
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 10 "$marvido"
status=$?
if [ "$status" -ne 255 ]; then
    echo "FAIL: exit status $status without a display, not 255 (-1)" >&2
    exit 1
fi
echo "ok: exit status 255 (-1) without a display"
