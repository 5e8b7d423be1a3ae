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
# python3-xlrd reads the panes of the .xls documents in the tests.
# "a|b": either will do, a is installed when neither is (LibreOffice's Calc without a window
# conflicts with the one with it, which the run command installs where there is a display).
FYLLARK_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev libgl-dev libpugixml-dev libzip-dev zlib1g-dev libdeflate-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-format clang-tidy clang libclang-rt-14-dev llvm
    "libreoffice-calc-nogui|libreoffice-calc" poppler-utils python3-openpyxl python3-xlrd time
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

# What the Debian package is built and checked with (scripts/package-deb.sh): the build of the two
# programs; dpkg-dev's dpkg-shlibdeps and file, with which CPack finds the package's dependencies;
# rsvg-convert to draw the icon at the icon theme's sizes; lintian.
FYLLARK_DEB_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-svg-dev libgl-dev libpugixml-dev libzip-dev zlib1g-dev libdeflate-dev
    dpkg-dev file librsvg2-bin lintian
)

# What the benchmarks' peers need beyond the test command's packages (bench/*/README.md): nodejs and
# npm run the ExcelJS peer, which npm installs into the build folder (a Node.js from elsewhere
# brings its own npm, so nodejs satisfies npm too). Not in the test command: npm alone brings some
# hundreds of packages. python3-uno is LibreOffice's Python bridge, the peer of the .xls benchmark.
FYLLARK_BENCH_PACKAGES=(
    python3-openpyxl time nodejs "npm|nodejs" python3-uno
)

# What the Windows build and its run under Wine need (scripts/windows.sh), and what
# scripts/windows-libraries.sh needs to fetch and build the engine's libraries from Debian's
# source packages: dpkg-dev unpacks them, xz-utils and bzip2 their tarballs, make builds libdeflate,
# the archive keyring checks the source lists. The end-to-end check under Wine compares with the
# Linux fyllark-cli (built with the Linux libraries), unpacks both documents with python3 and runs
# both programs in a Swedish locale (locales-all).
FYLLARK_WINDOWS_PACKAGES=(
    cmake ninja-build googletest g++-mingw-w64-x86-64-posix wine wine64
    dpkg-dev xz-utils bzip2 make debian-archive-keyring
    build-essential pkg-config libpugixml-dev libzip-dev zlib1g-dev libdeflate-dev
    python3 locales-all
)

# What building Qt for Windows adds (scripts/windows-libraries.sh --qt): the host's Qt tools and
# CMake packages (the cross build runs the host's moc, rcc and uic), and perl for Qt's header
# generation.
FYLLARK_WINDOWS_QT_PACKAGES=(
    qt6-base-dev qt6-base-dev-tools perl
)

# What the Windows installer adds (scripts/package-windows.sh): rsvg-convert draws the program's
# pictures as PNG (a static Qt for Windows has no Qt Svg) and icotool makes its icon file; NSIS
# makes the installer; Python reads Qt's attribution files for the licence notices. Checking the
# installer under Wine (scripts/check-windows-installer.sh) drives the window on Xvfb, with Wine's
# own fonts (Tahoma and the like, which Windows programs take for their dialogs).
FYLLARK_WINDOWS_PACKAGING_PACKAGES=(
    librsvg2-bin icoutils nsis python3 xz-utils
)
FYLLARK_WINDOWS_CHECK_PACKAGES=(
    wine wine64 fonts-wine locales-all xvfb xauth openbox xdotool imagemagick python3-openpyxl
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
