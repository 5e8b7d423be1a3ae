#!/usr/bin/env bash
# Cross-builds the Windows configuration with MinGW-w64 (the engine, fyllark-cli.exe and every
# unit test folder; not the desktop program, whose static Qt takes too long to build here) and
# runs its unit tests under Wine, with no display, then the Windows fyllark-cli end to end: it
# finds a KRETSDOK installation through Wine's registry and generates a document equal to the
# Linux fyllark-cli's.
# Usage: scripts/windows.sh [BUILD_DIR]   (default build/windows)
# The Linux fyllark-cli compared with is build/ci's (built here when it is not), or
# FYLLARK_LINUX_CLI.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${FYLLARK_WINDOWS_PACKAGES[@]}"
cd "$FYLLARK_ROOT"
build_dir="${1:-build/windows}"

echo "== Windows libraries (built once into the cache)"
libraries="$("$FYLLARK_ROOT/scripts/windows-libraries.sh")"
eval "$libraries"

echo "== Windows build (MinGW-w64)"
# Optimised as the Linux build is (-O2), but without debug information, which makes the MinGW
# compiler take a third longer; configure a folder of your own with RelWithDebInfo to debug.
configure_and_build "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$FYLLARK_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_PREFIX_PATH="$FYLLARK_WINDOWS_LIBS" \
    -DFYLLARK_WERROR=ON -DFYLLARK_BUILD_ENGINE=ON -DFYLLARK_BUILD_GUI=OFF -DFYLLARK_BUILD_BENCH=OFF

linux_cli="${FYLLARK_LINUX_CLI:-}"
if [ -z "$linux_cli" ]; then
    echo "== Linux fyllark-cli (to compare with)"
    # The test command's own build folder, with its options; only the program is built here.
    if [ ! -f build/ci/CMakeCache.txt ]; then
        cmake -S "$FYLLARK_ROOT" -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFYLLARK_WERROR=ON
    fi
    cmake --build build/ci -j "$(build_jobs)" --target fyllark-cli
    linux_cli="$FYLLARK_ROOT/build/ci/cli/fyllark-cli"
fi

echo "== Windows unit tests (Wine)"
# A prefix of its own in the build folder, so the user's Wine set-up is neither used nor changed;
# no display, no debug chatter, no offer to install Mono or Gecko, and no menu entries or file types
# made on the Linux desktop (winemenubuilder).
WINEPREFIX="$(cd "$build_dir" && pwd)/wineprefix"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
# Wine names files on the Linux side in the locale's character set: in the C locale (a fresh
# machine, or a service with no LANG) a Windows file name with "å" cannot be made at all.
if [ "$(locale charmap 2>/dev/null)" != "UTF-8" ]; then
    export LC_ALL=C.UTF-8
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || { echo "wineboot could not set up $WINEPREFIX" >&2; exit 1; }
fi
stop_wineserver() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wineserver EXIT
status=0
ctest --test-dir "$build_dir" --output-on-failure -L unit -j "$(build_jobs)" --timeout 600 || status=$?

echo "== Windows fyllark-cli under Wine: KRETSDOK's sources and a generated document"
"$FYLLARK_ROOT/tests/e2e/wine-sources-and-generate.sh" "$build_dir/cli/fyllark-cli.exe" "$linux_cli" || status=1
# Waits for the prefix's own programs to end; one that hangs is not waited for past a minute.
timeout 60 wineserver -w || true
exit "$status"
