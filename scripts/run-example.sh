#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled example.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${FYLLARK_PACKAGES[@]}"
configure_and_build "$FYLLARK_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DFYLLARK_BUILD_TESTS=OFF

cli="$FYLLARK_ROOT/build/release/cli/fyllark-cli"
example="$FYLLARK_ROOT/examples/kretsdok"

# The bundled KRETSDOK installation, reached through the environment alone: its registry values
# in a private registry folder, its Windows folder, its temporary folder, and no Wine prefix (the
# example folder holds none). Its registry values name folders relative to the example folder.
registry="$FYLLARK_ROOT/build/example-registry"
rm -rf "$registry"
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
