#!/usr/bin/env bash
# The real program on a virtual display, started on the bundled KRETSDOK example whose matching
# template has lost its definition file: the user is told once, in one box, before the main
# window shows.
#   one-message-per-problem.sh FYLLARK FYLLARK_CLI EXAMPLE_DIR
set -euo pipefail
self="$(realpath "${BASH_SOURCE[0]}")"
source "$(dirname "$self")/../../scripts/virtual-display.sh"

# A shown window of the program other than the main window: a message box, whatever its title.
message_box() {
    local id
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null || true); do
        case "$(xdotool getwindowname "$id" 2>/dev/null || true)" in
        "" | "Fyllark : "*) ;;
        *) echo "$id"; return ;;
        esac
    done
}

if [ "${1:-}" = "--inside" ]; then
    program="$2" count="$3"
    "$program" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    boxes=0
    shown=""
    for _ in $(seq 1 150); do
        box="$(message_box)"
        if [ -n "$box" ]; then
            boxes=$((boxes + 1))
            xdotool windowfocus --sync "$box" 2>/dev/null || true
            xdotool key --clearmodifiers Return
            for _ in $(seq 1 25); do
                [ "$(message_box)" = "$box" ] || break
                sleep 0.2
            done
        elif [ -z "$shown" ] && xdotool search --onlyvisible --name '^Fyllark : ' >/dev/null 2>&1; then
            # A box that follows the window still counts: wait a little for it.
            shown=yes
            sleep 2
            continue
        elif [ -n "$shown" ]; then
            break
        fi
        sleep 0.2
    done
    echo "$boxes" > "$count"
    [ -n "$shown" ] || { echo "FAIL: no main window appeared" >&2; exit 1; }
    exit 0
fi

program="$(realpath "$1")" cli="$(realpath "$2")" example="$(realpath "$3")"
fyllark_need_tools Xvfb xdotool
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$example" "$work/example"
rm "$work/example/mallar/ritning/FBLTAY.ini"
fyllark_private_session "$work"
fyllark_use_example "$cli" "$work/example" "$work" >/dev/null 2>&1
cd "$work/example"

fyllark_private_display "$work" 1280x1024x24 || exit 1
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
bash "$self" --inside "$program" "$work/count" || exit 1

boxes="$(cat "$work/count")"
if [ "$boxes" != "1" ]; then
    echo "FAIL: $boxes message boxes for the one missing definition file" >&2
    exit 1
fi
echo "PASS"
