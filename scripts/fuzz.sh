#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) in a
# folder of their own and runs each for a fixed time on its seed corpus, several at once.
# Exits non-zero when any target crashes, leaks, runs out of memory or time, and prints the
# input that does it and the command that replays it.
#
#   scripts/fuzz.sh                  30 s per target, as the test command runs it
#   scripts/fuzz.sh --seconds 600    the longer run
#   scripts/fuzz.sh --jobs 2 reg_script export_file   (at most two builds and runs at once)
#   scripts/fuzz.sh --seed 1         the same inputs in the same order on every machine
#
# Inputs that found new paths are kept in <build>/corpus/<target>/ and reused by the next run;
# the seeds in tests/fuzz/corpus/ and the saved findings in tests/fuzz/findings/ are only read.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seconds=30
seed=""
jobs="$(build_jobs)"
build_dir="$FYLLARK_ROOT/build/fuzz"
targets=()
usage() {
    sed -n '2,12s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
    exit "$1"
}
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
        --jobs) jobs="${2:?--jobs needs a number}"; shift 2 ;;
        --seed) seed="${2:?--seed needs a number}"; shift 2 ;;
        --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
        -h|--help) usage 0 ;;
        -*) echo "Unknown option: $1" >&2; usage 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && "$jobs" =~ ^[1-9][0-9]*$ && "$seed" =~ ^([1-9][0-9]*)?$ ]]; then
    echo "--seconds, --jobs and --seed take whole numbers above 0" >&2
    exit 2
fi

fuzz_src="$FYLLARK_ROOT/tests/fuzz"
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$fuzz_src"/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi
for target in "${targets[@]}"; do
    if [ ! -d "$fuzz_src/corpus/$target" ]; then
        echo "No fuzz target named $target (see tests/fuzz/corpus/)" >&2
        exit 2
    fi
done

echo "== Building the fuzz targets in $build_dir"
# Optimised for speed of the runs, line tables only for the stacks: a full debug build takes
# twice as long to compile and runs no better.
cmake -S "$FYLLARK_ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DFYLLARK_BUILD_FUZZ=ON -DFYLLARK_BUILD_TESTS=OFF -DFYLLARK_BUILD_BENCH=OFF -DFYLLARK_BUILD_GUI=OFF >/dev/null
cmake --build "$build_dir" -j "$jobs" --target fyllark_fuzz

# A target's run: its own log, working corpus and artifact folder.
run_target() {
    local target="$1"
    local corpus="$build_dir/corpus/$target"
    local artifacts="$build_dir/artifacts/$target"
    local log="$build_dir/logs/$target.log"
    mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
    rm -f "$artifacts"/*
    local args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$artifacts/")
    if [ -n "$seed" ]; then
        args+=(-seed="$seed")
    fi
    if [ -f "$fuzz_src/$target.dict" ]; then
        args+=(-dict="$fuzz_src/$target.dict")
    fi
    local dirs=("$corpus" "$fuzz_src/corpus/$target")
    if [ -d "$fuzz_src/findings/$target" ]; then
        dirs+=("$fuzz_src/findings/$target")
    fi
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "$build_dir/tests/fuzz/fuzz_$target" "${args[@]}" "${dirs[@]}" >"$log" 2>&1
}

# The targets' scratch files (the file a reader is given, a saved workbook) in a folder of this
# run, on a memory file system where there is one; a crashed target cannot clean up after itself.
scratch_base=/dev/shm
[ -d "$scratch_base" ] && [ -w "$scratch_base" ] || scratch_base="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratch_base/fyllark-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"

echo "== Fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time"
declare -A running=()  # pid -> target
failed=()
reap_one() {
    local pid="" status=0
    wait -n -p pid || status=$?
    local target="${running[$pid]}"
    unset "running[$pid]"
    if [ "$status" -eq 0 ]; then
        local speed
        speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build_dir/logs/$target.log")"
        echo "   $target: clean, ${speed:-?} runs/s"
    else
        failed+=("$target")
        echo "   $target: FAILED (exit $status)"
    fi
}
for target in "${targets[@]}"; do
    while [ "${#running[@]}" -ge "$jobs" ]; do
        reap_one
    done
    run_target "$target" &
    running[$!]="$target"
done
while [ "${#running[@]}" -gt 0 ]; do
    reap_one
done

if [ ${#failed[@]} -gt 0 ]; then
    for target in "${failed[@]}"; do
        log="$build_dir/logs/$target.log"
        echo
        echo "== $target failed ($log):"
        # From the first report of the fault on; the progress lines before it say nothing.
        report="$(grep -v -E '^#[0-9]+' "$log" |
            sed -n '/\*\*\* Property broken\|ERROR: \|runtime error\|terminate called\|^==[0-9]*==/,$p' | head -n 80)"
        if [ -n "$report" ]; then
            echo "$report"
        else
            tail -n 40 "$log"
        fi
        for input in "$build_dir/artifacts/$target"/*; do
            [ -e "$input" ] || continue
            echo "-- reproducer: $input"
            for finding in "$fuzz_src/findings/$target"/*; do
                if [ -f "$finding" ] && cmp -s "$input" "$finding"; then
                    echo "   (the saved finding ${finding#"$FYLLARK_ROOT/"}, not fixed yet)"
                fi
            done
            echo "   replay: $build_dir/tests/fuzz/fuzz_$target $input"
        done
    done
    exit 1
fi
echo "== All fuzz targets clean"
