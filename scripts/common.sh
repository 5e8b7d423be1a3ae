# Shared by the run and test scripts: package set-up and the build folders.
set -euo pipefail

FYLLARK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export FYLLARK_ROOT

# Debian packages the build, the tests and the benchmarks need. The Liberation fonts stand in
# for the templates' Arial at Arial's widths, so LibreOffice breaks their pages as Excel does; the
# compiled locales let the date and time formats be checked in more locales than C; llvm brings
# llvm-symbolizer, without which the fuzz targets' crash reports are bare addresses; openbox is the
# window manager the placement test runs the window under, x11-utils reads its geometry;
# qt6-translations-l10n holds Qt's Swedish catalogue for the window's file dialogs and menus;
# python3-xlrd reads the panes of the .xls documents in the tests, python3-uno is LibreOffice's
# Python bridge, the peer of the .xls benchmark.
# "a|b": either will do, a is installed when neither is (LibreOffice's Calc without a window
# conflicts with the one with it, which the run command installs where there is a display).
FYLLARK_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev libgl-dev libpugixml-dev libzip-dev zlib1g-dev libdeflate-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-format clang-tidy clang libclang-rt-14-dev llvm
    "libreoffice-calc-nogui|libreoffice-calc" poppler-utils python3-openpyxl python3-xlrd python3-uno time
    qt6-translations-l10n
    fonts-liberation2 fontconfig
    locales-all
    g++-mingw-w64-x86-64-posix wine wine64
    xvfb xauth imagemagick xdotool openbox x11-utils
)

# What the desktop program needs to open what it makes, with a display: the desktop's opener and
# LibreOffice Calc with its window (heavy, so only the run command installs it).
FYLLARK_DESKTOP_PACKAGES=(
    xdg-utils libreoffice-calc
)

# What the Windows build and its run under Wine need (scripts/windows.sh).
FYLLARK_WINDOWS_PACKAGES=(
    cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        # A minimal Debian has no sudo: say what to do instead of "sudo: command not found".
        echo "error: installing packages needs root, and sudo is not installed: run this as root once" >&2
        return 1
    fi
}

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# Installs only what is missing, so a set-up machine is not touched. "a|b" is satisfied by either.
install_missing_packages() {
    local missing=()
    local pkg alternative found
    for pkg in "$@"; do
        found=no
        for alternative in ${pkg//|/ }; do
            if package_installed "$alternative"; then
                found=yes
                break
            fi
        done
        if [ "$found" = no ]; then
            missing+=("${pkg%%|*}")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
}

# list_sources PATTERN...: the project's files that match, one a line, each like 'src/*.cpp'
# (a folder and a file pattern, matched at any depth). Where git cannot list them (no git, or a
# checkout git refuses, as it does for root in a folder owned by another user) the folders are
# walked instead. Finding no file at all is an error: a check over nothing would pass unseen.
list_sources() {
    local listed pattern why
    if listed="$(git -C "$FYLLARK_ROOT" ls-files --cached --others --exclude-standard -- "$@" 2>/dev/null)"; then
        :
    else
        why="$(git -C "$FYLLARK_ROOT" ls-files -- "$@" 2>&1 >/dev/null | head -n 1 || true)"
        echo "note: git cannot list the files (${why}); walking the folders instead" >&2
        listed=""
        for pattern in "$@"; do
            if [ -d "$FYLLARK_ROOT/${pattern%%/*}" ]; then
                listed+="$(cd "$FYLLARK_ROOT" && find "${pattern%%/*}" -type f -name "${pattern#*/}")"$'\n'
            fi
        done
    fi
    listed="$(printf '%s\n' "$listed" | sed '/^$/d' | LC_ALL=C sort -u)"
    if [ -z "$listed" ]; then
        echo "error: no source files found under $FYLLARK_ROOT for: $*" >&2
        return 1
    fi
    printf '%s\n' "$listed"
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}

# configure_and_build DIR [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$FYLLARK_ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$(build_jobs)"
}
