#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled example: the desktop program
# when a display is there, otherwise the same generation from the command line.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${FYLLARK_PACKAGES[@]}"
# With a display the window opens what it makes: a new user's first document should open.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    install_missing_packages "${FYLLARK_DESKTOP_PACKAGES[@]}"
fi
configure_and_build "$FYLLARK_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DFYLLARK_BUILD_TESTS=OFF

cli="$FYLLARK_ROOT/build/release/cli/fyllark-cli"
example="$FYLLARK_ROOT/examples/kretsdok"

# The bundled KRETSDOK installation, reached through the environment alone: its registry values
# in a private registry folder, its Windows folder, its temporary folder, and no Wine prefix (the
# example folder holds none). Its registry values name folders relative to the example folder.
# The folder is kept from run to run, as a user's settings are, so the window comes back where it
# was closed; the example's own values are imported anew each time.
registry="$FYLLARK_ROOT/build/example-registry"
mkdir -p "$registry"
export FYLLARK_REGISTRY_DIR="$registry"
export windir="$example/windows"
export TEMP="$example/temp"
export WINEPREFIX="$example"
"$cli" registry import "$example/registry/kretsdok.reg"
cd "$example"

echo "== KRETSDOK sources of the example"
sources="$("$cli" sources)"
printf '%s\n' "$sources"
field() { printf '%s\n' "$sources" | awk -F '\t' -v key="$1" '$1 == key { print $2; exit }'; }
report="$(field selected-report-file)"
template="$(field selected-template-dir)$(field matched-template)"

echo
echo "== Template check: $template"
"$cli" check --template "$template"
echo
echo "== Preview of $report with $template"
"$cli" preview --report "$report" --template "$template"

program="$FYLLARK_ROOT/build/release/app/fyllark"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$program" ]; then
    echo
    echo "== The desktop program on the example"
    exec "$program"
fi

echo
if [ ! -x "$program" ]; then
    echo "== The desktop program was not built (no Qt 6): the document is made from the command line"
else
    echo "== No display: the document is made from the command line instead of the window"
fi
output="$FYLLARK_ROOT/build/example-output"
mkdir -p "$output"
"$cli" generate --report "$report" --template "$template" \
    --output "$output/Kabellista.xlsx" --pdf "$output/Kabellista.pdf"
echo "Document: $output/Kabellista.xlsx"
echo "PDF:      $output/Kabellista.pdf"
