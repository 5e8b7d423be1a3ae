#!/usr/bin/env bash
# Sets up the machine and runs every check: format, build with warnings as errors, all tests,
# clang-tidy, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, a short
# run of every fuzz target, and the Windows build with its unit tests and an end-to-end check under
# Wine.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${FYLLARK_PACKAGES[@]}"
cd "$FYLLARK_ROOT"

# Each stage says when it began, so a slow one shows in the log.
stage() {
    echo "== $1 ($(date +%T), ${SECONDS}s in)"
}

stage "Format check"
"$FYLLARK_ROOT/scripts/format.sh" --check

stage "Build (warnings are errors)"
configure_and_build build/ci -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFYLLARK_WERROR=ON

stage "Tests"
QT_QPA_PLATFORM=offscreen ctest --test-dir build/ci --output-on-failure -j "$(build_jobs)" --timeout 600

stage "clang-tidy (bugprone, performance)"
"$FYLLARK_ROOT/scripts/tidy.sh" build/ci

stage "Sanitizer build and unit tests"
configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DFYLLARK_WERROR=ON -DFYLLARK_SANITIZE=ON \
    -DFYLLARK_BUILD_BENCH=OFF -DFYLLARK_BUILD_GUI=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$(build_jobs)" -L unit --timeout 900

stage "Fuzz targets, a short run each"
# A fixed seed: a slower machine runs a shorter stretch of the same inputs, so the check cannot turn
# red by luck; new ground is broken by the longer, unseeded run (CONTRIBUTING.md).
"$FYLLARK_ROOT/scripts/fuzz.sh" --seconds 30 --seed 1

stage "Windows build, unit tests and end-to-end check under Wine"
"$FYLLARK_ROOT/scripts/windows.sh" build/windows

stage "All checks passed"
