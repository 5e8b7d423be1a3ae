#!/usr/bin/env bash
# The real program on a virtual display, with an xdg-open that finds no way to open anything
# (exit 3, as xdg-utils says when no program can open the file): "Redigera mallens ini-fil" shows
# a message saying so, instead of nothing happening.
#   open-failure-message.sh FYLLARK FYLLARK_CLI EXAMPLE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/virtual-display.sh"

if [ "${1:-}" = "--inside" ]; then
    program="$2"
    "$program" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    fyllark_wait_for_window || { echo "FAIL: no main window appeared" >&2; exit 1; }
    main="$window"
    xdotool windowfocus --sync "$main"
    sleep 0.5
    xdotool key --clearmodifiers alt+k
    sleep 0.5
    xdotool key --clearmodifiers i  # "Redigera mallens &ini-fil"
    if ! fyllark_wait_for_window '^Fel$'; then
        echo "FAIL: no message after the opener failed" >&2
        exit 1
    fi
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers alt+n  # "&Nej": not the folder either
    exit 0
fi

program="$1" cli="$2" example="$3"
fyllark_need_tools Xvfb xdotool
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fyllark_private_session "$work"
fyllark_use_example "$cli" "$example" "$work" >/dev/null 2>&1
mkdir -p "$work/bin"
printf '#!/bin/sh\nexit 3\n' > "$work/bin/xdg-open"
printf '#!/bin/sh\necho vim.desktop\n' > "$work/bin/xdg-mime"
chmod +x "$work/bin/xdg-open" "$work/bin/xdg-mime"
export PATH="$work/bin:$PATH"
cd "$example"

fyllark_private_display "$work" 1280x1024x24 || exit 1
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
bash "${BASH_SOURCE[0]}" --inside "$program"
echo "PASS"
