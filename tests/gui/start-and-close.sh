#!/usr/bin/env bash
# The real program on a virtual display: it starts with a report named on the command line,
# shows its main window, and "Arkiv > Avsluta" runs the close sequence, which stores that report
# as the last one used.
#   start-and-close.sh FYLLARK FYLLARK_CLI REPORT
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/virtual-display.sh"

if [ "${1:-}" = "--inside" ]; then
    program="$2" report="$3"
    "$program" "$report" &
    pid=$!
    if ! fyllark_wait_for_window '^Fyllark : KRETSDOK-rapport till Excel'; then
        kill "$pid" 2>/dev/null || true
        echo "FAIL: no main window appeared" >&2
        exit 1
    fi
    xdotool windowfocus --sync "$window"
    sleep 0.5
    xdotool key --clearmodifiers alt+a
    sleep 0.5
    xdotool key --clearmodifiers a  # "&Avsluta"
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        echo "FAIL: the program did not end on Avsluta" >&2
        exit 1
    fi
    wait "$pid"
    exit 0
fi

program="$1" cli="$2" report="$3"
fyllark_need_tools Xvfb xdotool
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fyllark_private_session "$work"

fyllark_private_display "$work" 1024x768x24 || exit 1
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
bash "${BASH_SOURCE[0]}" --inside "$program" "$report"

stored="$("$cli" registry show 'HKEY_CURRENT_USER\Software\KVIB\Fyllark')"
if ! grep -qF "$report" <<<"$stored"; then
    echo "FAIL: the close sequence did not store the report; the key holds:" >&2
    echo "$stored" >&2
    exit 1
fi
echo "PASS"
