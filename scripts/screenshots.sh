#!/usr/bin/env bash
# Screenshots of the desktop program for the README, taken from the real program on a virtual
# display under a window manager: the report view with its page ends, and the header view, in the
# window a first start opens.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
#
# BUILD_DIR defaults to build/screenshots (configured and built when it holds no program),
# OUTPUT_DIR to docs/screenshots. The program runs on a registry of its own in a temporary folder,
# so the user's settings are neither read nor changed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
source "$FYLLARK_ROOT/scripts/virtual-display.sh"

if [ "${1:-}" = "--capture" ]; then
    # Inside the virtual display: start, wait for the window, grab both views, stop.
    program="$2" out="$3"
    openbox >/dev/null 2>&1 &
    wm=$!
    "$program" &
    pid=$!
    trap 'kill "$pid" "$wm" 2>/dev/null || true' EXIT
    if ! fyllark_wait_for_window; then
        echo "screenshots: the main window did not appear" >&2
        exit 1
    fi
    sleep 2  # the preview is loaded before the window shows; this is for the first paint
    # The window the window manager shows (a frame is put round it once it is mapped).
    window="$(xdotool search --onlyvisible --name '^Fyllark : ' | head -n 1)"
    import -window "$window" "$out/report-view.png"
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+n  # "&Nästa": the header view
    sleep 1
    import -window "$window" "$out/header-view.png"
    exit 0
fi

install_missing_packages xvfb xauth imagemagick xdotool openbox

build="$(realpath -m "${1:-$FYLLARK_ROOT/build/screenshots}")"
out="$(realpath -m "${2:-$FYLLARK_ROOT/docs/screenshots}")"
if [ ! -x "$build/app/fyllark" ] || [ ! -x "$build/cli/fyllark-cli" ]; then
    configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DFYLLARK_BUILD_TESTS=OFF -DFYLLARK_BUILD_BENCH=OFF
fi
mkdir -p "$out"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fyllark_private_session "$work"
example="$FYLLARK_ROOT/examples/kretsdok"
# No stored window: the shots show the window as a new user's first start opens it.
fyllark_use_example_installation "$build/cli/fyllark-cli" "$example"
cd "$example"

fyllark_private_display "$work" 1280x1024x24
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
bash "$FYLLARK_ROOT/scripts/screenshots.sh" --capture "$build/app/fyllark" "$out"
echo "Screenshots written to $out: report-view.png, header-view.png"
