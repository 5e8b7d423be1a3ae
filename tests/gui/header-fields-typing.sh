#!/usr/bin/env bash
# The real program on a virtual display with a window manager, driven by real clicks and keys:
# a clicked header field takes the typing, and the typed text survives the arrow keys in the
# template directory box (away to a directory without the matching template and back) and is
# written into the generated document.
#   header-fields-typing.sh FYLLARK FYLLARK_CLI EXAMPLE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/virtual-display.sh"

# Centres (y) of the runs of at least 10 pixels of COLOUR (hex) in the pixel column X of SHOT.
colour_runs() {
    local shot="$1" x="$2" colour="$3"
    convert "$shot" -crop "1x100000+$x+0" +repage -depth 8 txt:- |
        sed -n 's/^0,\([0-9]*\):.*#\([0-9A-Fa-f]\{6\}\).*/\1 \2/p' |
        awk -v want="$colour" 'BEGIN { start = -1 }
            toupper($2) == toupper(want) { if (start < 0) start = $1; last = $1; next }
            { if (start >= 0 && last - start >= 9) print int((start + last) / 2); start = -1 }
            END { if (start >= 0 && last - start >= 9) print int((start + last) / 2) }'
}

shoot() {
    sleep 0.7
    import -window root "$work/$1.png"
}

if [ "${1:-}" = "--inside" ]; then
    program="$2" work="$3"
    openbox >/dev/null 2>&1 &
    wm=$!
    sleep 1
    "$program" &
    pid=$!
    trap 'kill "$pid" "$wm" 2>/dev/null || true' EXIT
    fyllark_wait_for_window '^Fyllark : KRETSDOK-rapport till Excel' || { echo "FAIL: no main window" >&2; exit 1; }
    xdotool windowactivate --sync "$window"
    sleep 1
    # "&Nästa": the header view; the enabled text boxes are white.
    xdotool key --clearmodifiers alt+n
    shoot fields
    mapfile -t fields < <(colour_runs "$work/fields.png" 550 FFFFFF)
    if [ "${#fields[@]}" -ne 7 ]; then
        echo "FAIL: the header view shows ${#fields[@]} fields in use, not 7" >&2
        exit 1
    fi
    # A click in "Ritningsnummer" selects its text, so the typing replaces it.
    xdotool mousemove 550 "${fields[2]}" click 1
    sleep 0.3
    xdotool type --delay 60 "R-99 typad"
    shoot typed
    # The template directory box (light yellow): Up to the other directory, Down back.
    mapfile -t boxes < <(colour_runs "$work/typed.png" 170 FFFFC0)
    xdotool mousemove 170 "${boxes[0]}" click 1
    sleep 0.3
    xdotool key Up
    shoot away
    xdotool key Down
    shoot back
    # "&Generera Excel-dokument", then the name in the save dialog.
    xdotool key --clearmodifiers alt+g
    sleep 1.5
    xdotool type --delay 20 "$work/out/result.xlsx"
    xdotool key Return
    for _ in $(seq 1 50); do
        [ -s "$work/out/result.xlsx" ] && break
        sleep 0.2
    done
    shoot generated
    exit 0
fi

self="$(realpath "${BASH_SOURCE[0]}")"
program="$(realpath "$1")" cli="$(realpath "$2")" example="$(realpath "$3")"
fyllark_need_tools Xvfb xdotool import convert openbox
if ! /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
    echo "SKIP: python3-openpyxl is not installed"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fyllark_private_session "$work"
fyllark_use_example "$cli" "$example" "$work" >/dev/null 2>&1
mkdir -p "$work/out" "$work/bin"
# The finished document is opened with the desktop's program: recorded instead.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
cd "$example"

fyllark_private_display "$work" || exit 1
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

status=0
bash "$self" --inside "$program" "$work" || status=1
if [ "$status" -eq 0 ]; then
    if [ ! -s "$work/out/result.xlsx" ]; then
        echo "FAIL: no document was generated" >&2
        status=1
    elif ! /usr/bin/python3 - "$work/out/result.xlsx" <<'PY'; then
import sys
import openpyxl
head = openpyxl.load_workbook(sys.argv[1])["Head"]
got = {cell: head[cell].value for cell in ("C3", "C5", "C9")}
want = {"C3": "Ställverk Norra", "C5": "R-99 typad", "C9": "A"}
if got != want:
    sys.exit(f"FAIL: the header texts written are {got}, not {want}")
PY
        status=1
    fi
fi
if [ "$status" -ne 0 ]; then
    kept="$(mktemp -d "${TMPDIR:-/tmp}/fyllark-header-fields.XXXXXX")"
    cp "$work"/*.png "$kept"/ 2>/dev/null || true
    echo "screenshots: $kept" >&2
    exit 1
fi
echo "PASS"
