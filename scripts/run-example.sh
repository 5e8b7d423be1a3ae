#!/usr/bin/env bash
# Sets up the machine, builds the program and runs it on the bundled example.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${FYLLARK_PACKAGES[@]}"
configure_and_build "$FYLLARK_ROOT/build/release" -DCMAKE_BUILD_TYPE=Release -DFYLLARK_BUILD_TESTS=OFF

cli="$FYLLARK_ROOT/build/release/cli/fyllark-cli"
example="$FYLLARK_ROOT/examples/fixtures"

echo "== Template check: FBLTAY"
"$cli" check --template "$example/FBLTAY.xlsx"
echo
echo "== Preview of export_small.txt with the FBLTAY template"
"$cli" preview --report "$example/export_small.txt" --template "$example/FBLTAY.xlsx"
