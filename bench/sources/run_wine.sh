#!/usr/bin/env bash
# fyllark-cli sources on hand-written Wine prefixes with many keys below KRETSDOK's key, two builds
# interleaved (A B A B ...) so that the machine's load falls on both alike: the median of each and
# their ratio. Then each build on a prefix with one key 100,000 levels deep.
#   bench/sources/run_wine.sh CLI_A CLI_B [ROUNDS] [KEYS...]   (default 3 rounds; 5000 20000 40000 keys)
# A run that takes longer than TIMEOUT seconds (default 300) counts as that long.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[ $# -ge 2 ] || { sed -n '2,6p' "$0" >&2; exit 2; }
a="$1"
b="$2"
rounds="${3:-3}"
shift 3 2>/dev/null || shift $#
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(5000 20000 40000)
limit="${TIMEOUT:-300}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/hives"

# Seconds of one run; the exit code in $work/rc.
run() {
    local cli="$1" prefix="$2" start end
    start=$(date +%s.%N)
    env -u windir -u TEMP -u SYSTEMDRIVE -u KRETSDOK_USER WINEPREFIX="$prefix" FYLLARK_REGISTRY_DIR="$work/hives" \
        timeout "$limit" "$cli" sources >"$work/out" 2>"$work/err"
    echo $? >"$work/rc"
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}

median() { tr ' ' '\n' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-8s %-12s %-12s %s\n' keys "A median s" "B median s" "A / B"
for keys in "${sizes[@]}"; do
    prefix="$work/many$keys"
    python3 "$here/wine_prefix.py" "$prefix" many "$keys"
    ta=()
    tb=()
    for ((r = 0; r < rounds; r++)); do
        ta+=("$(run "$a" "$prefix")")
        tb+=("$(run "$b" "$prefix")")
    done
    ma=$(echo "${ta[*]}" | median)
    mb=$(echo "${tb[*]}" | median)
    printf '%-8s %-12s %-12s %s   (A: %s; B: %s)\n' "$keys" "$ma" "$mb" \
        "$(awk -v x="$ma" -v y="$mb" 'BEGIN { printf "%.1f", x / y }')" "${ta[*]}" "${tb[*]}"
    rm -rf "$prefix"
done

prefix="$work/deep"
python3 "$here/wine_prefix.py" "$prefix" deep 100000
for cli in "$a" "$b"; do
    seconds=$(run "$cli" "$prefix")
    printf 'deep key (100,000 levels), %s: %s s, exit %s\n' "$cli" "$seconds" "$(cat "$work/rc")"
done
