#!/usr/bin/env bash
# Whole-process benchmark of fyllark-cli generate against openpyxl and ExcelJS doing the same job on
# the large export with FBLTAY.xlsx, interleaved (ours, openpyxl, ExcelJS, ours, ...) so that all see
# the same machine, on one core (taskset) and on all cores; then peak memory and time per page of ours
# at 1, 4, 16 and 18 times the large export (18 times is past 20,000 pages), and of the peers at 4
# times where that stays within a few minutes. Prints the goals met or missed; exits 1 when one is
# missed.
#   bench/generate/run_generate.sh [BUILD_DIR] [RUNS]   (default build/release, 3 runs of each)
# Needs the fyllark-cli target built in BUILD_DIR, python3-openpyxl, Node.js with npm; ExcelJS is
# installed from the npm registry into BUILD_DIR/bench-node on the first run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
[ -d "$build" ] || { echo "run_generate.sh: no build folder $build" >&2; exit 2; }
build="$(cd "$build" && pwd)"
runs="${2:-3}"
cli="$build/cli/fyllark-cli"
python="${PYTHON:-/usr/bin/python3}"
node="${NODE:-node}"
exceljs_version=4.4.0
modules="$build/bench-node"
fixtures="$root/examples/fixtures"
template="$fixtures/FBLTAY.xlsx"
large="$fixtures/export_large.txt"
# A peer is not run at a larger size when its time there, estimated from the large export, would pass this.
peer_limit_s="${PEER_LIMIT_S:-180}"

fail() {
    echo "run_generate.sh: $*" >&2
    exit 2
}
[ -x "$cli" ] || fail "missing $cli: build the fyllark-cli target first"
[ -x /usr/bin/time ] || fail "missing /usr/bin/time: install Debian's time package"
"$python" -c "import openpyxl" 2> /dev/null || fail "openpyxl is not installed for $python: install python3-openpyxl"
command -v "$node" > /dev/null || fail "Node.js is not installed: install nodejs and npm (FYLLARK_BENCH_PACKAGES in scripts/common.sh)"
if ! "$node" -e "process.exit(require(process.argv[1] + '/node_modules/exceljs/package.json').version === process.argv[2] ? 0 : 1)" \
    "$modules" "$exceljs_version" 2> /dev/null; then
    command -v npm > /dev/null || fail "npm is not installed: install npm to fetch exceljs $exceljs_version"
    echo "installing exceljs $exceljs_version into $modules"
    mkdir -p "$modules"
    npm install --prefix "$modules" --no-save --no-audit --no-fund --loglevel=error "exceljs@$exceljs_version" > /dev/null ||
        fail "npm could not install exceljs $exceljs_version"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# N times the large export: its two heading lines, then its body N times.
for times in 4 16 18; do
    head -n 2 "$large" > "$work/export_${times}x.txt"
    for ((i = 0; i < times; i++)); do tail -n +3 "$large" >> "$work/export_${times}x.txt"; done
done
report_of() {  # report_of SIZE: the export of that size (1x, 4x, 16x, 18x)
    if [ "$1" = 1x ]; then echo "$large"; else echo "$work/export_$1.txt"; fi
}

# timed NAME COMMAND...: runs COMMAND under /usr/bin/time, appends "seconds kilobytes" to NAME. The
# seconds are the shell's clock to the microsecond: /usr/bin/time's own gives hundredths, too coarse for a
# run of under a tenth of a second.
timed() {
    local name="$1" start end
    shift
    start="$EPOCHREALTIME"
    if ! /usr/bin/time -f "%M" -o "$work/peak" "$@" > "$work/log" 2>&1; then
        echo "run_generate.sh: this run failed: $*" >&2
        cat "$work/log" >&2
        exit 1
    fi
    end="$EPOCHREALTIME"
    awk -v s="${start/,/.}" -v e="${end/,/.}" -v k="$(tail -n 1 "$work/peak")" \
        'BEGIN { printf "%.6f %s\n", e - s, k }' >> "$work/$name"
    stat -c %s "$work/out.xlsx" > "$work/$name.bytes"
    rm -f "$work/out.xlsx"
}
ours() { timed "$1" "${@:3}" "$cli" generate --report "$2" --template "$template" --output "$work/out.xlsx"; }
openpyxl() { timed "$1" "${@:3}" "$python" "$root/bench/generate/openpyxl_generate.py" "$2" "$template" "$work/out.xlsx"; }
exceljs() { timed "$1" "${@:3}" "$node" "$root/bench/generate/exceljs_generate.js" "$modules" "$2" "$template" "$work/out.xlsx"; }
median_s() { sort -n "$work/$1" | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'; }

core="$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')"
one=(taskset -c "$core")
echo "interleaved on the large export, $runs runs each, one core (taskset -c $core) then all $(nproc) cores"
for cores in one all; do
    pin=()
    [ "$cores" = one ] && pin=("${one[@]}")
    for ((i = 0; i < runs; i++)); do
        ours "ours-$cores-1x" "$large" "${pin[@]}"
        openpyxl "openpyxl-$cores-1x" "$large" "${pin[@]}"
        exceljs "exceljs-$cores-1x" "$large" "${pin[@]}"
    done
done

echo "memory and time per page, one core: ours at 1x, 4x, 16x, 18x; the peers at 4x where affordable"
for size in 4x 16x 18x; do
    for ((i = 0; i < runs; i++)); do
        ours "ours-one-$size" "$(report_of "$size")" "${one[@]}"
    done
done
for peer in openpyxl exceljs; do
    estimate="$(awk -v t="$(median_s "$peer-one-1x")" 'BEGIN { print int(4 * t) }')"
    if [ "$estimate" -le "$peer_limit_s" ]; then
        "$peer" "$peer-one-4x" "$(report_of 4x)" "${one[@]}"
    else
        echo "about $estimate s, over $peer_limit_s s" > "$work/$peer-skipped"
        echo "$peer at 4x skipped: $(cat "$work/$peer-skipped")"
    fi
done

"$python" - "$work" "$runs" "$large" <<'PY'
import os, statistics, sys

work, runs, large = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ROWS_PER_PAGE = 33


def pages_of(path):
    """Pages the job makes of an export: a location line begins one, so does a full page of rows."""
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    pages, row = 0, None
    for line in text.splitlines():
        if line.startswith("%"):
            pages, row = pages + 1, 0
        elif line.startswith("\t"):
            if row is None or row == ROWS_PER_PAGE:
                pages, row = pages + 1, 0
            row += 1
    return pages


def runs_of(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return []
    return [tuple(map(float, line.split())) for line in open(path) if line.strip()]


def median(name):
    return statistics.median(r[0] for r in runs_of(name))


def peak_mb(name):
    return max(r[1] for r in runs_of(name)) / 1024


sizes = ["1x", "4x", "16x", "18x"]
pages = {s: pages_of(large if s == "1x" else os.path.join(work, "export_%s.txt" % s)) for s in sizes}
goals = []
ratio = {}
for cores in ("one", "all"):
    ours = runs_of("ours-%s-1x" % cores)
    line = ["large export (%d pages), %s core%s: fyllark-cli %.3f s, peak %.0f MB"
            % (pages["1x"], cores, "" if cores == "one" else "s", median("ours-%s-1x" % cores),
               peak_mb("ours-%s-1x" % cores))]
    for peer in ("openpyxl", "exceljs"):
        theirs = runs_of("%s-%s-1x" % (peer, cores))
        ratios = [t[0] / max(o[0], 0.001) for o, t in zip(ours, theirs)]
        ratio[peer, cores] = statistics.median(ratios)
        line.append("  %s %.2f s, peak %.0f MB; ratios %s, median %.1fx"
                    % (peer, median("%s-%s-1x" % (peer, cores)), peak_mb("%s-%s-1x" % (peer, cores)),
                       " ".join("%.1f" % r for r in ratios), ratio[peer, cores]))
    print("\n".join(line))
print()
print("one core   size  pages   time     per page   peak      per page   file per page")
for who in ("ours", "openpyxl", "exceljs"):
    for size in sizes:
        name = "%s-one-%s" % (who, size)
        if not runs_of(name):
            continue
        seconds, peak = median(name), peak_mb(name)
        written = int(open(os.path.join(work, name + ".bytes")).read())
        print("%-9s %4s %6d %7.2f s %7.3f ms %6.0f MB %7.1f KiB %7.1f KiB" % (
            who, size, pages[size], seconds, 1000 * seconds / pages[size], peak, peak * 1024 / pages[size],
            written / 1024 / pages[size]))
    if os.path.exists(os.path.join(work, who + "-skipped")):
        print("%-9s   4x skipped (%s)" % (who, open(os.path.join(work, who + "-skipped")).read().strip()))
per_page = [median("ours-one-%s" % s) / pages[s] for s in sizes]
print("ours, time per page at 18x over 1x: %.2f (1.0 is linear)" % (per_page[-1] / per_page[0]))
slope = (peak_mb("ours-one-16x") - peak_mb("ours-one-1x")) * 1024 / (pages["16x"] - pages["1x"])
constant = peak_mb("ours-one-1x") - slope * pages["1x"] / 1024
document = int(open(os.path.join(work, "ours-one-16x.bytes")).read()) / 1024 / pages["16x"]
print("ours, peak memory from 1x to 16x: %.2f KiB per page + %.0f MB; the document written at 16x: %.2f KiB per page"
      % (slope, constant, document))
print()

goals = [
    ("one core, openpyxl / ours >= 50x", ratio["openpyxl", "one"], ratio["openpyxl", "one"] >= 50),
    ("one core, ExcelJS / ours >= 30x", ratio["exceljs", "one"], ratio["exceljs", "one"] >= 30),
    ("all cores, openpyxl / ours >= 80x", ratio["openpyxl", "all"], ratio["openpyxl", "all"] >= 80),
    ("%d pages (18x) peak < 150 MB" % pages["18x"], peak_mb("ours-one-18x"), peak_mb("ours-one-18x") < 150),
    ("peak memory <= 6 KiB per page + a constant", slope, slope <= 6),
]
for what, figure, met in goals:
    print("%-4s %-45s (%.1f)" % ("pass" if met else "FAIL", what, figure))
missed = [what for what, _, met in goals if not met]
print("goals: %s" % ("all met" if not missed else "%d of %d missed" % (len(missed), len(goals))))
sys.exit(1 if missed else 0)
PY
