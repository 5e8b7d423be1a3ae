#!/usr/bin/env bash
# The real program on a virtual display, started on the bundled KRETSDOK example: its report view
# shows the preview loaded, with location rows, page ends and the column that is not transferred
# painted in their colours.
#   example-report-view.sh FYLLARK FYLLARK_CLI EXAMPLE_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/virtual-display.sh"

if [ "${1:-}" = "--inside" ]; then
    program="$2" shot="$3"
    "$program" &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true' EXIT
    fyllark_wait_for_window || { echo "FAIL: no main window appeared" >&2; exit 1; }
    sleep 1
    import -window "$window" "$shot"
    exit 0
fi

program="$1" cli="$2" example="$3"
fyllark_need_tools Xvfb xdotool import convert
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fyllark_private_session "$work"
fyllark_use_example "$cli" "$example" "$work" >/dev/null 2>&1
cd "$example"

fyllark_private_display "$work" 1280x1024x24 || exit 1
trap 'kill "$fyllark_xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
bash "${BASH_SOURCE[0]}" --inside "$program" "$work/shot.png"

# The grid only: the template boxes above it share the page-end colour.
colours="$(convert "$work/shot.png" -crop 1200x830+10+180 +repage -format %c histogram:info:- | tr 'A-F' 'a-f')"
status=0
for colour in "c0ffc0:location rows" "ffffc0:page ends" "ffc0c0:the column not transferred"; do
    if ! grep -q "#${colour%%:*}" <<<"$colours"; then
        echo "FAIL: no ${colour#*:} painted in the report view" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
