#!/usr/bin/env bash
# Screenshots of the desktop program for the README, taken from the real program on a virtual
# display: the report view with its page ends, and the header view.
#
#   scripts/screenshots.sh [BUILD_DIR] [OUTPUT_DIR]
#
# BUILD_DIR defaults to build/screenshots (configured and built when it holds no program),
# OUTPUT_DIR to docs/screenshots. The program runs on a registry of its own in a temporary folder,
# so the user's settings are neither read nor changed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

if [ "${1:-}" = "--capture" ]; then
    # Inside the virtual display: start, wait for the window, grab both views, stop.
    program="$2" out="$3"
    "$program" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    window=""
    for _ in $(seq 1 100); do
        window="$(xdotool search --name '^Fyllark : ' 2>/dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 0.2
    done
    if [ -z "$window" ]; then
        echo "screenshots: the main window did not appear" >&2
        exit 1
    fi
    sleep 2  # the preview is loaded before the window shows; this is for the first paint
    import -window "$window" "$out/report-view.png"
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+n  # "&Nästa": the header view
    sleep 1
    import -window "$window" "$out/header-view.png"
    exit 0
fi

install_missing_packages xvfb xauth imagemagick xdotool

build="$(realpath -m "${1:-$FYLLARK_ROOT/build/screenshots}")"
out="$(realpath -m "${2:-$FYLLARK_ROOT/docs/screenshots}")"
if [ ! -x "$build/app/fyllark" ] || [ ! -x "$build/cli/fyllark-cli" ]; then
    configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -DFYLLARK_BUILD_TESTS=OFF -DFYLLARK_BUILD_BENCH=OFF
fi
mkdir -p "$out"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export FYLLARK_REGISTRY_DIR="$work/registry"
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# The bundled KRETSDOK installation, reached through the environment alone (as the run command
# does), and a window that fills the 1280 x 1024 screen (twips).
example="$FYLLARK_ROOT/examples/kretsdok"
export windir="$example/windows" TEMP="$example/temp" WINEPREFIX="$example"
"$build/cli/fyllark-cli" registry import "$example/registry/kretsdok.reg" >/dev/null
cat > "$work/window.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\KVIB\Fyllark\Main]
"Top"="0"
"Left"="0"
"Width"="19200"
"Height"="15360"
"WinState"="0"
REG
"$build/cli/fyllark-cli" registry import "$work/window.reg" >/dev/null
cd "$example"

xvfb-run -a -s "-screen 0 1280x1024x24" bash "$FYLLARK_ROOT/scripts/screenshots.sh" --capture "$build/app/fyllark" "$out"
echo "Screenshots written to $out: report-view.png, header-view.png"
