#!/usr/bin/env bash
# The large-report benchmark at 1,000, 5,000, 10,000 and 20,000 pages, each in a process of its own:
# time and peak memory of filling, saving and reopening, per page and in all; last, for each size, the
# process's peak memory per page (in all, and what it grew by per page from the size before) against
# the written package's (compressed) bytes per page. Exits non-zero when a run fails or the peak of the
# largest passes the goal (GOAL_MB, default 300).
#   bench/workbook/run_large_report.sh [BUILD_DIR] [PAGES...]   (default build/release; target large_report_bench)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 5000 10000 20000)
bench="$build/bench/workbook/large_report_bench"
goal="${GOAL_MB:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -x "$bench" ] || { echo "missing $bench: build the large_report_bench target first" >&2; exit 2; }

peak_kb=0
last_pages=0
last_kb=0
summary=()
for pages in "${sizes[@]}"; do
    /usr/bin/time -f "%e %M" -o "$work/time" "$bench" "$pages" "$work/report.xlsx"
    read -r seconds peak_kb < "$work/time"
    bytes="$(stat -c %s "$work/report.xlsx")"
    printf 'whole  pages=%-6s time=%7s s  process peak=%7.1f MB\n\n' "$pages" "$seconds" "$(awk -v kb="$peak_kb" 'BEGIN { print kb / 1024 }')"
    # Memory against the size of what is made: the process peak and the written package, per page.
    summary+=("$(awk -v p="$pages" -v kb="$peak_kb" -v b="$bytes" -v lp="$last_pages" -v lkb="$last_kb" 'BEGIN {
        growth = lp > 0 && p != lp ? sprintf("%14.0f", (kb - lkb) * 1024 / (p - lp)) : sprintf("%14s", "-")
        printf "%7d %12.0f %s %12.0f %10.1f", p, kb * 1024 / p, growth, b / p, kb * 1024 / b }')")
    last_pages="$pages"
    last_kb="$peak_kb"
    rm -f "$work/report.xlsx"
done
echo "  pages  peak B/page  growth B/page  file B/page  peak/file"
printf '%s\n' "${summary[@]}"
if [ "$((peak_kb / 1024))" -ge "$goal" ]; then
    echo "the largest run peaked at $((peak_kb / 1024)) MB, over the goal of $goal MB" >&2
    exit 1
fi
