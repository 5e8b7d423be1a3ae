#!/usr/bin/env bash
# Cross-builds, from Debian's own source packages, the libraries the Windows programs link
# statically: zlib, pugixml, libdeflate and libzip (the workbook engine's), and with --qt also Qt's
# qtbase (the desktop program's). Each set is built once into a cache folder named after what it
# is built from, and is skipped on later runs; the fetched source packages are kept beside it.
#
# Usage: scripts/windows-libraries.sh [--qt] [--jobs N] [--print-prefix]
#   --qt            also build static Qt 6 qtbase (about 11 minutes on 2 cores)
#   --jobs N        parallel jobs for the builds (default: the number of processors)
#   --print-prefix  build nothing; print the folders, failing if a requested set is not built
#
# Everything the builds print goes to stderr. Standard output holds only the result, one
# NAME=VALUE line each (shell-quoted, for `eval`):
#   FYLLARK_WINDOWS_LIBS=DIR      the engine's libraries: give it to CMake as CMAKE_PREFIX_PATH
#   FYLLARK_WINDOWS_QT=DIR        (with --qt) static Qt: also in CMAKE_PREFIX_PATH
#   FYLLARK_WINDOWS_SOURCES=DIR   the Debian source packages these were built from
# Each prefix holds KEY (what it was built from) and SOURCES (its source package files, in
# FYLLARK_WINDOWS_SOURCES).
#
# The sources come from the Debian mirror the machine's own apt set-up names, through a source
# list and package lists of the script's own in the cache: of the machine's apt configuration only
# the mirror's address is read, and nothing is changed.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The versions built: bookworm's, as the Linux build links them. Qt's is the host's own (the
# cross build runs the host's moc, rcc and uic, which must be of the same release).
ZLIB_VERSION="1:1.2.13.dfsg-1"
PUGIXML_VERSION="1.13-0.2"
LIBDEFLATE_VERSION="1.14-1"
LIBZIP_VERSION="1.7.3-1"

want_qt=no
print_only=no
jobs="$(build_jobs)"
while [ $# -gt 0 ]; do
    case "$1" in
        --qt) want_qt=yes ;;
        --print-prefix) print_only=yes ;;
        --jobs)
            jobs="${2:?--jobs needs a number}"
            shift
            ;;
        --jobs=*) jobs="${1#--jobs=}" ;;
        -h | --help)
            # The comment at the top, up to the first line that is not one.
            awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"
            exit 0
            ;;
        *)
            echo "error: unknown argument: $1 (see --help)" >&2
            exit 2
            ;;
    esac
    shift
done

# All progress to stderr; stdout is kept for the result.
exec 3>&1 1>&2

cache="${XDG_CACHE_HOME:-$HOME/.cache}/fyllark"
sources="$cache/sources"
toolchain="$FYLLARK_ROOT/cmake/mingw-w64-x86_64.cmake"
triplet=x86_64-w64-mingw32

if [ "$print_only" = no ]; then
    install_missing_packages "${FYLLARK_WINDOWS_PACKAGES[@]}"
    if [ "$want_qt" = yes ]; then
        install_missing_packages "${FYLLARK_WINDOWS_QT_PACKAGES[@]}"
    fi
fi

installed_version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || {
        echo "error: $1 is not installed" >&2
        exit 1
    }
}

# What a build depends on besides its sources: the compiler and the MinGW runtime and headers.
mingw_key="g++-mingw-w64-x86-64-posix=$(installed_version g++-mingw-w64-x86-64-posix)
mingw-w64-x86-64-dev=$(installed_version mingw-w64-x86-64-dev)"

# prefix_for NAME KEY: the cache folder for a set, named after a digest of what it is built from.
prefix_for() {
    echo "$cache/windows-$1-$(printf '%s\n' "$2" | sha256sum | cut -c1-16)"
}

libs_key="zlib=$ZLIB_VERSION
pugixml=$PUGIXML_VERSION
libdeflate=$LIBDEFLATE_VERSION
libzip=$LIBZIP_VERSION
$mingw_key"
libs_prefix="$(prefix_for libs "$libs_key")"

if [ "$want_qt" = yes ]; then
    QT_VERSION="$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null)" || {
        echo "error: qt6-base-dev-tools is not installed" >&2
        exit 1
    }
    qt_key="qt6-base=$QT_VERSION
host qt6-base-dev-tools=$(installed_version qt6-base-dev-tools)
$mingw_key"
    qt_prefix="$(prefix_for qt "$qt_key")"
fi

print_result() {
    printf 'FYLLARK_WINDOWS_LIBS=%q\n' "$libs_prefix" >&3
    if [ "$want_qt" = yes ]; then
        printf 'FYLLARK_WINDOWS_QT=%q\n' "$qt_prefix" >&3
    fi
    printf 'FYLLARK_WINDOWS_SOURCES=%q\n' "$sources" >&3
}

# A set is complete once its KEY is written, the last step of its build.
is_built() {
    [ -f "$1/KEY" ]
}

if [ "$print_only" = yes ]; then
    status=0
    if ! is_built "$libs_prefix"; then
        echo "error: the libraries are not built yet: run scripts/windows-libraries.sh" >&2
        status=1
    fi
    if [ "$want_qt" = yes ] && ! is_built "$qt_prefix"; then
        echo "error: Qt is not built yet: run scripts/windows-libraries.sh --qt" >&2
        status=1
    fi
    [ "$status" -eq 0 ] && print_result
    exit "$status"
fi

mkdir -p "$cache"
# One build at a time in a cache: a second run waits, then finds the sets built.
exec 9>"$cache/windows-libraries.lock"
if ! flock -n 9; then
    echo "Waiting for another windows-libraries.sh run to finish..."
    flock 9
fi

# --- Fetching -------------------------------------------------------------------------------

# The Debian mirror the machine's apt uses: the first bookworm main entry that is not the
# security archive (its newer point releases are not kept on every mirror), from either format.
mirror_uri() {
    local file uri
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        uri="$(awk '
            BEGIN { RS = ""; FS = "\n" }
            {
                uris = ""; suites = ""; comps = ""
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^URIs:/) uris = substr($i, 6)
                    else if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
                    else if ($i ~ /^Components:/) comps = " " substr($i, 12) " "
                }
                if (suites ~ /[ \t]bookworm[ \t]/ && comps ~ /[ \t]main[ \t]/ && uris !~ /security/) {
                    split(uris, u, " "); print u[1]; exit
                }
            }' "$file")"
        if [ -n "$uri" ]; then
            echo "$uri"
            return 0
        fi
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        uri="$(awk '
            $1 ~ /^deb(-src)?$/ {
                i = 2
                if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                uri = $i; suite = $(i + 1)
                main = 0
                for (j = i + 2; j <= NF; j++) if ($j == "main") main = 1
                if (suite == "bookworm" && main && uri !~ /security/) { print uri; exit }
            }' "$file")"
        if [ -n "$uri" ]; then
            echo "$uri"
            return 0
        fi
    done
    echo "error: no Debian bookworm main entry in the machine's apt sources" >&2
    return 1
}

apt_options=()
apt_ready=no
# The cache's own source list and package lists, filled once a run needs to fetch.
prepare_apt() {
    [ "$apt_ready" = yes ] && return 0
    local dir="$cache/apt" uri
    uri="$(mirror_uri)"
    mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $uri bookworm main" >"$dir/sources.list"
    apt_options=(
        -o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
    )
    echo "== Debian source lists ($uri bookworm main)"
    apt-get -q "${apt_options[@]}" update
    apt_ready=yes
}

# dsc_name NAME VERSION: the source package's .dsc file name (no epoch).
dsc_name() {
    echo "${1}_${2#*:}.dsc"
}

# fetch NAME VERSION: downloads the source package into $sources unless it is there.
fetch() {
    local dsc
    dsc="$(dsc_name "$1" "$2")"
    mkdir -p "$sources"
    if [ ! -f "$sources/$dsc" ] || ! source_files "$1" "$2" >/dev/null 2>&1; then
        prepare_apt
        echo "== Fetching $1 $2"
        (cd "$sources" && apt-get -q "${apt_options[@]}" source --download-only "$1=$2")
    fi
}

# source_files NAME VERSION: the .dsc and the files it lists, each checked to be there.
source_files() {
    local dsc file
    dsc="$(dsc_name "$1" "$2")"
    echo "$dsc"
    for file in $(awk '/^Files:/ { f = 1; next } /^[^ ]/ { f = 0 } f { print $3 }' "$sources/$dsc"); do
        [ -f "$sources/$file" ] || return 1
        echo "$file"
    done
}

# unpack NAME VERSION DIR: the source tree with Debian's patches applied, in DIR (new).
unpack() {
    rm -rf "$3"
    mkdir -p "$(dirname "$3")"
    dpkg-source --no-check -x "$sources/$(dsc_name "$1" "$2")" "$3" >/dev/null
}

# --- Building -------------------------------------------------------------------------------

# The compilers' settings every library is built with: optimised, no debug information.
cmake_cross=(
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
)

build_libraries() {
    local prefix="$1" work="$cache/build/libs"
    local started=$SECONDS
    fetch zlib "$ZLIB_VERSION"
    fetch pugixml "$PUGIXML_VERSION"
    fetch libdeflate "$LIBDEFLATE_VERSION"
    fetch libzip "$LIBZIP_VERSION"
    rm -rf "$prefix" "$work"
    mkdir -p "$prefix/include" "$prefix/lib" "$work"

    echo "== zlib $ZLIB_VERSION"
    # Only the static library: Debian's tarball leaves out win32/zlib1.rc, which the DLL needs.
    unpack zlib "$ZLIB_VERSION" "$work/zlib"
    cmake -S "$work/zlib" -B "$work/zlib-build" "${cmake_cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix"
    cmake --build "$work/zlib-build" -j "$jobs" --target zlibstatic
    cp "$work/zlib-build/libzlibstatic.a" "$prefix/lib/libz.a"
    cp "$work/zlib/zlib.h" "$work/zlib-build/zconf.h" "$prefix/include/"

    echo "== pugixml $PUGIXML_VERSION"
    unpack pugixml "$PUGIXML_VERSION" "$work/pugixml"
    cmake -S "$work/pugixml" -B "$work/pugixml-build" "${cmake_cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
    cmake --build "$work/pugixml-build" -j "$jobs" --target install

    echo "== libdeflate $LIBDEFLATE_VERSION"
    # This release builds with its Makefile alone, which names the static library the MSVC way.
    unpack libdeflate "$LIBDEFLATE_VERSION" "$work/libdeflate"
    make -C "$work/libdeflate" -j "$jobs" CC="$triplet-gcc-posix" AR="$triplet-ar" libdeflatestatic.lib
    cp "$work/libdeflate/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
    cp "$work/libdeflate/libdeflate.h" "$prefix/include/"
    # The CMake package later releases install, with the target they export, so the project finds
    # either the same way.
    mkdir -p "$prefix/lib/cmake/libdeflate"
    cat >"$prefix/lib/cmake/libdeflate/libdeflate-config.cmake" <<'EOF'
# libdeflate, static (its Makefile installs no CMake package; this gives the target later releases
# export).
get_filename_component(_libdeflate_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET libdeflate::libdeflate_static)
  add_library(libdeflate::libdeflate_static STATIC IMPORTED)
  set_target_properties(libdeflate::libdeflate_static PROPERTIES
    IMPORTED_LOCATION "${_libdeflate_prefix}/lib/libdeflate.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_libdeflate_prefix}/include")
endif()
unset(_libdeflate_prefix)
EOF
    printf 'set(PACKAGE_VERSION "%s")\nif(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)\n  set(PACKAGE_VERSION_COMPATIBLE FALSE)\nelse()\n  set(PACKAGE_VERSION_COMPATIBLE TRUE)\nendif()\n' \
        "${LIBDEFLATE_VERSION%-*}" >"$prefix/lib/cmake/libdeflate/libdeflate-config-version.cmake"

    echo "== libzip $LIBZIP_VERSION"
    # zlib's deflate only: no encryption, no other compressors, no tools.
    unpack libzip "$LIBZIP_VERSION" "$work/libzip"
    cmake -S "$work/libzip" -B "$work/libzip-build" "${cmake_cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
        -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
    cmake --build "$work/libzip-build" -j "$jobs" --target install

    {
        source_files zlib "$ZLIB_VERSION"
        source_files pugixml "$PUGIXML_VERSION"
        source_files libdeflate "$LIBDEFLATE_VERSION"
        source_files libzip "$LIBZIP_VERSION"
    } >"$prefix/SOURCES"
    rm -rf "$work"
    rmdir "$cache/build" 2>/dev/null || true
    printf '%s\n' "$libs_key" >"$prefix/KEY"
    echo "== Libraries built in $((SECONDS - started)) s: $prefix"
}

build_qt() {
    local prefix="$1" work="$cache/build/qt"
    local started=$SECONDS
    fetch qt6-base "$QT_VERSION"
    rm -rf "$prefix" "$work"
    echo "== Qt qtbase $QT_VERSION (static)"
    unpack qt6-base "$QT_VERSION" "$work/qtbase"
    # Static, for the desktop program and its tests (testlib): Core, Gui and Widgets with the
    # Windows platform plugin, and Qt's own copies of the libraries it uses, so the programs import
    # only system DLLs. The modules the programs do not use are left out, OpenGL by its input "no"
    # (turning the feature off alone leaves the Windows plugin's dynamic-GL code on, which then
    # does not compile); so are ICU (Windows brings its own collation), zstd and tablet events
    # (Debian's tarball has no wintab headers). The host's Qt supplies the tools the build runs.
    cmake -S "$work/qtbase" -B "$work/build" "${cmake_cross[@]}" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DBUILD_SHARED_LIBS=OFF -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
        -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DINPUT_opengl=no \
        -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_tabletevent=OFF \
        -DFEATURE_testlib=ON -DFEATURE_widgets=ON -DFEATURE_gui=ON \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
        -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_doubleconversion=OFF
    cmake --build "$work/build" -j "$jobs"
    cmake --install "$work/build"
    source_files qt6-base "$QT_VERSION" >"$prefix/SOURCES"
    # The build folder is some gigabytes; only the installed Qt is kept.
    rm -rf "$work"
    rmdir "$cache/build" 2>/dev/null || true
    printf '%s\n' "$qt_key" >"$prefix/KEY"
    echo "== Qt built in $((SECONDS - started)) s: $prefix"
}

if is_built "$libs_prefix"; then
    echo "== Libraries already built: $libs_prefix"
else
    build_libraries "$libs_prefix"
fi

if [ "$want_qt" = yes ]; then
    if is_built "$qt_prefix"; then
        echo "== Qt already built: $qt_prefix"
    else
        build_qt "$qt_prefix"
    fi
fi

print_result
