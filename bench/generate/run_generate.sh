#!/usr/bin/env bash
# Whole-process benchmark of fyllark-cli generate against openpyxl doing the same job, interleaved
# (A, B, A, B, ...) so that both see the same machine, on one core (taskset) and on all cores; then
# peak memory, and how the time grows from the medium report to the large one and to four times it.
#   bench/generate/run_generate.sh [BUILD_DIR] [RUNS]   (default build/release, 3 runs of each)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-3}"
cli="$build/cli/fyllark-cli"
python="${PYTHON:-/usr/bin/python3}"
fixtures="$root/examples/fixtures"
template="$fixtures/FBLTAY.xlsx"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -x "$cli" ] || { echo "missing $cli: build the fyllark-cli target first" >&2; exit 2; }

# Four times the large report: its two heading lines, then its body four times.
large="$fixtures/export_large.txt"
huge="$work/export_4x_large.txt"
head -n 2 "$large" > "$huge"
for _ in 1 2 3 4; do tail -n +3 "$large" >> "$huge"; done

timed() {  # timed OUT_FILE COMMAND... : appends "seconds kilobytes" of one run
    local out="$1"
    shift
    /usr/bin/time -f "%e %M" -a -o "$out" "$@" > /dev/null 2>&1
}

core="$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')"
report="$large"
for cores in one all; do
    pin=()
    [ "$cores" = one ] && pin=(taskset -c "$core")
    for ((i = 0; i < runs; i++)); do
        timed "$work/ours-$cores" "${pin[@]}" "$cli" generate --report "$report" --template "$template" \
            --output "$work/ours.xlsx"
        timed "$work/theirs-$cores" "${pin[@]}" "$python" "$root/bench/generate/openpyxl_generate.py" \
            "$report" "$template" "$work/theirs.xlsx"
    done
done
for size in medium large 4x_large; do
    case "$size" in
        medium) report="$fixtures/export_medium.txt" ;;
        large) report="$large" ;;
        4x_large) report="$huge" ;;
    esac
    for ((i = 0; i < runs; i++)); do
        timed "$work/growth-$size" taskset -c "$core" "$cli" generate --report "$report" --template "$template" \
            --output "$work/ours.xlsx"
    done
done

"$python" - "$work" "$runs" <<'PY'
import statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def runs_of(name):
    return [tuple(map(float, line.split())) for line in open("%s/%s" % (work, name)) if line.strip()]
ok = True
for cores in ("one", "all"):
    ours, theirs = runs_of("ours-" + cores), runs_of("theirs-" + cores)
    ratios = [t[0] / max(o[0], 0.001) for o, t in zip(ours, theirs)]
    o, t = statistics.median(r[0] for r in ours), statistics.median(r[0] for r in theirs)
    peak = max(r[1] for r in ours) / 1024
    print("export_large, %s core%s: fyllark-cli %.2f s (peak %.0f MB), openpyxl %.2f s (peak %.0f MB); "
          "ratios %s, median %.1fx" % (cores, "" if cores == "one" else "s", o, peak, t,
          max(r[1] for r in theirs) / 1024, " ".join("%.1f" % r for r in ratios), statistics.median(ratios)))
    if cores == "one" and statistics.median(ratios) < 30:
        ok = False
    if peak >= 100:
        ok = False
growth = {size: statistics.median(r[0] for r in runs_of("growth-" + size)) for size in ("medium", "large", "4x_large")}
pages = {"medium": 180, "large": 1154, "4x_large": 4616}
for size, seconds in growth.items():
    print("growth, one core: %-8s %4d pages %.3f s, %.2f ms/page, peak %.0f MB" % (size, pages[size], seconds,
          1000 * seconds / pages[size], max(r[1] for r in runs_of("growth-" + size)) / 1024))
per_page = [growth[s] / pages[s] for s in ("medium", "large", "4x_large")]
print("time per page, 4x large over medium: %.2f (1.0 is linear)" % (per_page[2] / per_page[0]))
print("goals (30x on one core, peak under 100 MB): %s" % ("met" if ok else "NOT met"))
sys.exit(0 if ok else 1)
PY
