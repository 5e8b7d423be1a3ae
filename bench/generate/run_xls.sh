#!/usr/bin/env bash
# Whole-process benchmark of fyllark-cli generate with an Excel 97-2003 template and .xls output
# against LibreOffice doing the same job alone through its Python bridge (uno_generate.py: the .xls
# template opened, the page sheet copied per page, the rows written with bulk setDataArray, saved as
# .xls), interleaved (A, B, A, B, ...) so that both see the same machine; the ratio is taken per pair.
# Both keep what they make once: fyllark-cli its cache (converted template, LibreOffice profile) in
# a folder of the run's own, the peer its LibreOffice profile; a first, cold run of each is timed
# apart and not counted.
#   bench/generate/run_xls.sh [BUILD_DIR] [RUNS] [REPORT]   (default build/release, 5, export_medium.txt)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
runs="${2:-5}"
fixtures="$root/examples/fixtures"
report="${3:-$fixtures/export_medium.txt}"
cli="$build/cli/fyllark-cli"
python=/usr/bin/python3  # Debian's, which has the uno module
template="$fixtures/FBLTAY.xls"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
[ -x "$cli" ] || { echo "missing $cli: build the fyllark-cli target first" >&2; exit 2; }
"$python" -c 'import uno' 2>/dev/null || { echo "python3-uno is not installed" >&2; exit 2; }
command -v soffice > /dev/null || { echo "LibreOffice (soffice) is not installed" >&2; exit 2; }

export XDG_CACHE_HOME="$work/cache"
timed() {  # timed OUT_FILE COMMAND... : appends "seconds kilobytes" of one run
    local out="$1"
    shift
    if ! /usr/bin/time -f "%e %M" -a -o "$out" "$@" > "$work/log" 2>&1; then
        echo "run_xls.sh: this run failed: $*" >&2
        cat "$work/log" >&2
        exit 1
    fi
}
ours() { timed "$1" "$cli" generate --report "$report" --template "$template" --output "$work/ours.xls"; }
theirs() { timed "$1" "$python" "$root/bench/generate/uno_generate.py" "$report" "$template" "$work/theirs.xls" "$work/profile"; }

ours "$work/ours-cold"
theirs "$work/theirs-cold"
for ((i = 0; i < runs; i++)); do
    ours "$work/ours"
    theirs "$work/theirs"
done

"$python" - "$work" "$(basename "$report")" <<'PY'
import statistics, sys
work, report = sys.argv[1], sys.argv[2]
def runs_of(name):
    return [tuple(map(float, line.split())) for line in open("%s/%s" % (work, name)) if line.strip()]
ours, theirs = runs_of("ours"), runs_of("theirs")
ratios = [t[0] / max(o[0], 0.001) for o, t in zip(ours, theirs)]
print("%s, .xls template and output: fyllark-cli %.2f s (peak %.0f MB), LibreOffice UNO bulk %.2f s (peak %.0f MB); "
      "ratios %s, median %.2fx" % (report, statistics.median(r[0] for r in ours), max(r[1] for r in ours) / 1024,
                                   statistics.median(r[0] for r in theirs), max(r[1] for r in theirs) / 1024,
                                   " ".join("%.2f" % r for r in ratios), statistics.median(ratios)))
print("first runs (nothing kept yet): fyllark-cli %.2f s, LibreOffice UNO bulk %.2f s" %
      (runs_of("ours-cold")[0][0], runs_of("theirs-cold")[0][0]))
ok = statistics.median(ratios) >= 1.5
print("goal (1.5x LibreOffice UNO bulk): %s" % ("met" if ok else "NOT met"))
sys.exit(0 if ok else 1)
PY
