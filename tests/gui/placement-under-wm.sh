#!/usr/bin/env bash
# The real program on a virtual display with a window manager, on the bundled KRETSDOK example and
# a fresh settings folder: the first start opens a window of at least 1100 x 750 wholly on the
# screen; moved and closed with the window manager's close, it comes back where it was, start
# after start; a start at twice the scale puts it on the smaller screen and leaves the stored
# placement as it was.
#   placement-under-wm.sh FYLLARK FYLLARK_CLI EXAMPLE_DIR
set -euo pipefail
self="$(realpath "${BASH_SOURCE[0]}")"
source "$(dirname "$self")/../../scripts/virtual-display.sh"

screen_width=1280 screen_height=1024

if [ "${1:-}" = "--inside" ]; then
    program="$2" cli="$3"
    openbox >/dev/null 2>&1 &
    wm=$!
    trap 'kill "$wm" 2>/dev/null || true' EXIT
    sleep 1
    status=0
    fail() { echo "FAIL: $*" >&2; status=1; }

    # Starts the program; sets `pid` and `window`.
    start() {
        "$program" >/dev/null 2>&1 &
        pid=$!
        window=""
        for _ in $(seq 1 100); do
            window="$(xdotool search --all --pid "$pid" --name '^Fyllark : ' 2>/dev/null | head -n 1 || true)"
            [ -n "$window" ] && break
            sleep 0.2
        done
        [ -n "$window" ] || { echo "FAIL: no main window appeared" >&2; kill "$pid" 2>/dev/null; exit 1; }
        sleep 1.5  # the window manager has framed and placed it
    }
    # The client rectangle "x y width height" and the frame's top-left "x y" of `window`.
    client() {
        xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
            /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
    }
    frame_corner() {
        xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
            /Relative upper-left X/ {rx=$4} /Relative upper-left Y/ {ry=$4} END {print x - rx, y - ry}'
    }
    # Closes the window as a user does: the window manager's Alt+F4.
    close_window() {
        xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
        sleep 0.3
        xdotool key --clearmodifiers alt+F4
        for _ in $(seq 1 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.2
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            echo "FAIL: the program did not end on the window manager's close" >&2
            exit 1
        fi
        wait "$pid" || true
    }
    on_screen() {
        local x y w h fx fy
        read -r x y w h <<<"$(client)"
        read -r fx fy <<<"$(frame_corner)"
        [ "$fx" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((x + w)) -le "$screen_width" ] && [ $((y + h)) -le "$screen_height" ]
    }
    stored_main() { "$cli" registry show 'HKEY_CURRENT_USER\Software\KVIB\Fyllark\Main'; }

    start
    read -r x y w h <<<"$(client)"
    echo "first start: client $x $y ${w}x$h, frame at $(frame_corner)"
    { [ "$w" -ge 1100 ] && [ "$h" -ge 750 ]; } || fail "the first start opened ${w}x$h, not at least 1100x750"
    on_screen || fail "the first start is not wholly on the screen"

    xdotool windowmove "$window" 150 100  # as a user drags it
    sleep 0.8
    read -r cx cy cw ch <<<"$(client)"
    echo "closed at: $cx $cy ${cw}x$ch"
    close_window

    for restart in 1 2 3; do
        start
        read -r x y w h <<<"$(client)"
        echo "restart $restart: $x $y ${w}x$h"
        for pair in "$x $cx" "$y $cy" "$w $cw" "$h $ch"; do
            read -r now was <<<"$pair"
            delta=$((now - was))
            if [ "${delta#-}" -gt 2 ]; then
                fail "restart $restart put the window at $x $y ${w}x$h, closed at $cx $cy ${cw}x$ch"
                break
            fi
        done
        close_window
    done

    before="$(stored_main)"
    QT_SCALE_FACTOR=2 start
    echo "at twice the scale: $(client), frame at $(frame_corner)"
    on_screen || fail "at twice the scale the window is not wholly on the screen"
    close_window
    [ "$(stored_main)" = "$before" ] || fail "a start at twice the scale changed the stored placement:
$before
->
$(stored_main)"
    exit "$status"
fi

program="$(realpath "$1")" cli="$(realpath "$2")" example="$(realpath "$3")"
fyllark_need_tools Xvfb xdotool xwininfo openbox
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fyllark_private_session "$work"
fyllark_use_example_installation "$cli" "$example" 2>/dev/null
cd "$example"

fyllark_private_display "$work" "${screen_width}x${screen_height}x24" || exit 1
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
bash "$self" --inside "$program" "$cli" && echo "PASS"
