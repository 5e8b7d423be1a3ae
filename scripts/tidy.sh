#!/usr/bin/env bash
# clang-tidy's bugprone and performance checks over the program's own sources.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$FYLLARK_ROOT"
build="${1:-build/ci}"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "error: $build/compile_commands.json is missing: configure that build folder first" >&2
    exit 1
fi
# Listed first, so that a failure to list stops the script instead of checking nothing.
listed="$(list_sources 'src/*.cpp' 'cli/*.cpp')"
mapfile -t files < <(printf '%s\n' "$listed" | grep -v '/win/')
# The compile commands carry GCC-only warning flags that clang does not know; and clang-tidy counts
# the warnings it suppressed in system headers on stderr. Only real findings are shown.
printf '%s\n' "${files[@]}" | xargs -P "$(build_jobs)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>&1 |
    { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; }
