#!/usr/bin/env bash
# Formats the C++ sources in place, or with --check only reports what is off.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$FYLLARK_ROOT"
# Listed first, so that a failure to list stops the script instead of checking nothing.
listed="$(list_sources 'src/*.h' 'src/*.cpp' 'cli/*.h' 'cli/*.cpp' 'app/*.h' 'app/*.cpp' 'tests/*.h' 'tests/*.cpp' \
    'bench/*.h' 'bench/*.cpp')"
mapfile -t files <<<"$listed"
if [ "${1:-}" = "--check" ]; then
    clang-format --dry-run --Werror "${files[@]}"
else
    clang-format -i "${files[@]}"
fi
