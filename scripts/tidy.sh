#!/usr/bin/env bash
# clang-tidy's bugprone and performance checks over the program's own sources.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build="${1:-build/ci}"
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'cli/*.cpp' | grep -v '/win/')
[ ${#files[@]} -eq 0 ] && exit 0
# The compile commands carry GCC-only warning flags that clang does not know; and clang-tidy counts
# the warnings it suppressed in system headers on stderr. Only real findings are shown.
printf '%s\n' "${files[@]}" | xargs -P "$(nproc 2>/dev/null || echo 2)" -n 4 clang-tidy -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option 2>&1 |
    { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' || true; }
