#!/usr/bin/env bash
# Runs the engine workload and the same workload with openpyxl, each in its own process under
# /usr/bin/time, and compares: the engine must be at least 30 times faster and stay under 300 MB.
#   bench/workbook/run.sh [BUILD_DIR]   (default build/release; the bench target must be built)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
bench="$build/bench/workbook/workbook_bench"
python="${PYTHON:-/usr/bin/python3}"
template="$root/examples/fixtures/FBLTAY.xlsx"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

[ -x "$bench" ] || { echo "missing $bench: build the workbook_bench target first" >&2; exit 2; }

measure() {  # measure NAME COMMAND... -> prints the command's output, sets seconds and kilobytes
    local name="$1"
    shift
    /usr/bin/time -f "%e %M" -o "$work/$name.time" "$@" | tee "$work/$name.out"
    read -r seconds kilobytes < "$work/$name.time"
}

measure engine "$bench" --workload "$work/engine.xlsx"
engine_seconds=$seconds
engine_kb=$kilobytes
measure openpyxl "$python" "$root/bench/workbook/openpyxl_workload.py" "$template" "$work/openpyxl.xlsx"
openpyxl_seconds=$seconds
openpyxl_kb=$kilobytes

"$python" - "$engine_seconds" "$engine_kb" "$openpyxl_seconds" "$openpyxl_kb" <<'PY'
import sys
engine_s, engine_kb, py_s, py_kb = float(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
ratio = py_s / max(engine_s, 0.001)
print("engine   %.2f s wall, peak %.0f MB" % (engine_s, engine_kb / 1024))
print("openpyxl %.2f s wall, peak %.0f MB" % (py_s, py_kb / 1024))
print("engine is %.1f times faster (goal: at least 30); engine peak %s 300 MB"
      % (ratio, "under" if engine_kb < 300 * 1024 else "OVER"))
sys.exit(0 if ratio >= 30 and engine_kb < 300 * 1024 else 1)
PY
