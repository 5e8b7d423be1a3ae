#!/usr/bin/env bash
# Builds the Windows installer Fyllark-VERSION-setup.exe: the engine's libraries and static Qt
# through scripts/windows-libraries.sh (each built once into its cache), fyllark.exe and
# fyllark-cli.exe cross-built with MinGW-w64 (each one file that imports only Windows' own DLLs),
# the licence texts taken from the very sources they were built from, a note on where those
# sources are, and the installer made with NSIS (packaging/windows/fyllark.nsi).
#
# Usage: scripts/package-windows.sh [--jobs N] [--build-dir DIR] [--output DIR]
#   --jobs N       parallel jobs for every build (default: the number of processors)
#   --build-dir    the build folder (default build/windows-package)
#   --output DIR   where the installer is written (default build/)
# The last line printed is the installer's path.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

jobs="$(build_jobs)"
build_dir="$FYLLARK_ROOT/build/windows-package"
output="$FYLLARK_ROOT/build"
while [ $# -gt 0 ]; do
    case "$1" in
        --jobs) jobs="${2:?--jobs needs a number}"; shift ;;
        --jobs=*) jobs="${1#--jobs=}" ;;
        --build-dir) build_dir="$(realpath -m "${2:?--build-dir needs a folder}")"; shift ;;
        --output) output="$(realpath -m "${2:?--output needs a folder}")"; shift ;;
        -h | --help)
            sed -n '2,12p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "error: unknown argument: $1 (see --help)" >&2
            exit 2
            ;;
    esac
    shift
done

install_missing_packages "${FYLLARK_WINDOWS_PACKAGES[@]}" "${FYLLARK_WINDOWS_PACKAGING_PACKAGES[@]}"
cd "$FYLLARK_ROOT"
started=$SECONDS
triplet=x86_64-w64-mingw32

echo "== Libraries and Qt for Windows"
libraries="$("$FYLLARK_ROOT/scripts/windows-libraries.sh" --qt --jobs "$jobs")"
eval "$libraries"
: "${FYLLARK_WINDOWS_LIBS:?}" "${FYLLARK_WINDOWS_QT:?}" "${FYLLARK_WINDOWS_SOURCES:?}"

version="$(sed -n 's/^project(Fyllark VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)"
[ -n "$version" ] || { echo "error: no project version in CMakeLists.txt" >&2; exit 1; }

echo "== fyllark.exe and fyllark-cli.exe $version"
# The host's moc, rcc and uic run for the cross build (the same Qt release, see
# windows-libraries.sh).
cmake -S "$FYLLARK_ROOT" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$FYLLARK_ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_PREFIX_PATH="$FYLLARK_WINDOWS_LIBS;$FYLLARK_WINDOWS_QT" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DFYLLARK_WERROR=ON -DFYLLARK_BUILD_TESTS=OFF -DFYLLARK_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "$jobs" --target fyllark fyllark-cli

# --- Staging ----------------------------------------------------------------------------------

stage="$build_dir/stage"
rm -rf "$stage"
mkdir -p "$stage/licenses"
for program in app/fyllark.exe cli/fyllark-cli.exe; do
    "$triplet-strip" -o "$stage/$(basename "$program")" "$build_dir/$program"
done
# Only Windows' own DLLs: the compiler's runtime and Qt are linked in.
for program in "$stage"/*.exe; do
    foreign="$("$triplet-objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' |
        grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|imm32|winmm|ws2_32|uxtheme|dwmapi|version|shlwapi|shcore|setupapi|netapi32|userenv|wtsapi32|mpr|authz|comctl32|d3d9|d3d11|dxgi|dwrite|d2d1|api-ms-win-[a-z0-9-]*|msvcrt|bcrypt|crypt32|secur32|winspool|rpcrt4|ntdll|uiautomationcore|cfgmgr32)\.dll$' || true)"
    if [ -n "$foreign" ]; then
        echo "error: $(basename "$program") needs DLLs that Windows does not have: $foreign" >&2
        exit 1
    fi
done
cp app/Init.reg "$stage/Init.reg"

# source_file NAME PATTERN: the source file of a package whose name matches, among those the libraries and
# Qt were built from (their prefixes' SOURCES lists; the source folder keeps every version ever fetched).
source_file() {
    local found="" name
    while IFS= read -r name; do
        # shellcheck disable=SC2053 # PATTERN is a glob
        if [[ "$name" == $2 ]]; then
            found="$name"
            break
        fi
    done < <(cat "$FYLLARK_WINDOWS_LIBS/SOURCES" "$FYLLARK_WINDOWS_QT/SOURCES")
    [ -n "$found" ] || { echo "error: no $1 source file $2 among the sources the build used" >&2; exit 1; }
    echo "$FYLLARK_WINDOWS_SOURCES/$found"
}

# upstream_licence TARBALL OUT: the licence file at the top of a source tarball.
upstream_licence() {
    local members member
    # Listed whole first: a reader that stops early would end tar with SIGPIPE.
    members="$(tar -tf "$1")"
    member="$(grep -m 1 -E '^[^/]+/(LICENSE|LICENCE|COPYING)[^/]*$' <<<"$members" || true)"
    [ -n "$member" ] || { echo "error: no licence file in $1" >&2; exit 1; }
    tar -xOf "$1" "$member" >"$2"
}

# dsc_version FILE.dsc: the source package's version.
dsc_version() {
    sed -n 's/^Version: //p' "$1"
}

echo "== Licence texts"
licenses="$stage/licenses"
cp LICENSE "$licenses/Fyllark-GPL-3.0.txt"
# The engine's libraries, from their own tarballs.
engine_list=""
for package in zlib pugixml libdeflate libzip; do
    dsc="$(source_file "$package" "${package}_*.dsc")"
    tarball="$(source_file "$package" "${package}_*.orig.tar.*")"
    upstream_licence "$tarball" "$licenses/$package.txt"
    engine_list+="  $package $(dsc_version "$dsc")"$'\n'
done
# Qt: its LGPL and the notices of what it bundles.
qt_dsc="$(source_file qt6-base "qt6-base_*.dsc")"
qt_tarball="$(source_file qt6-base "qt6-base_*.orig.tar.*")"
qt_members="$(tar -tf "$qt_tarball")"
qt_top="$(sed -n '1s|/.*||p' <<<"$qt_members")"
tar -xOf "$qt_tarball" "$qt_top/LICENSES/LGPL-3.0-only.txt" >"$licenses/Qt-LGPL-3.0.txt"
/usr/bin/python3 "$FYLLARK_ROOT/scripts/qt-notices.py" "$qt_tarball" "$licenses/Qt-third-party.txt"
# The MinGW-w64 runtime and GCC's runtime libraries (libgcc, libstdc++, winpthreads), linked
# into both programs, as Debian's packages of the compiler state them.
cp /usr/share/doc/mingw-w64-common/copyright "$licenses/MinGW-w64-runtime.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/GCC-runtime.txt"

qt_upstream="$(dsc_version "$qt_dsc" | sed 's/[+-].*//')"
mingw_gcc="$(dpkg-query -W -f='${source:Package} ${source:Version} (GCC ${Version})' g++-mingw-w64-x86-64-posix)"
mingw_runtime="$(dpkg-query -W -f='${source:Package} ${source:Version}' mingw-w64-x86-64-dev)"
# The maker's address, as the about box gives it.
maker_mail="$(sed -n 's/^set(FYLLARK_MAKER_MAIL "\([^"]*\)".*/\1/p' app/CMakeLists.txt)"
commit="$(git -C "$FYLLARK_ROOT" rev-parse HEAD 2>/dev/null || echo unknown)"
if [ -n "$(git -C "$FYLLARK_ROOT" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    commit+=" (with changes not yet committed)"
fi

# At most 70 columns: the installer's licence page shows the text unwrapped.
cat >"$licenses/LICENSES.txt" <<EOF
Fyllark $version for Windows: licences
======================================================================

fyllark.exe and fyllark-cli.exe are free software: you can
redistribute them and/or modify them under the terms of the GNU
General Public License as published by the Free Software Foundation,
either version 3 of the License, or (at your option) any later
version (Fyllark-GPL-3.0.txt). They come WITHOUT ANY WARRANTY;
without even the implied warranty of MERCHANTABILITY or FITNESS FOR A
PARTICULAR PURPOSE.

Each program is one file that holds, linked in statically, code of
others under licences of their own, which allow this:

- Qt $qt_upstream (qtbase), in fyllark.exe: GNU LGPL 3.0, Qt-LGPL-3.0.txt;
  the code Qt itself bundles: Qt-third-party.txt
- zlib: the zlib licence, zlib.txt
- pugixml: MIT, pugixml.txt
- libdeflate: MIT, libdeflate.txt
- libzip: BSD 3-clause, libzip.txt
- the MinGW-w64 runtime and winpthreads: MIT, ZPL and public domain,
  MinGW-w64-runtime.txt
- GCC's libgcc and libstdc++: GPL 3 with the GCC Runtime Library
  Exception, GCC-runtime.txt

The GNU LGPL lets you change Qt and link the programs with your own
Qt: the complete sources of both programs are available under the GPL
(SOURCES.txt in the program folder says where), so they can be rebuilt
against any Qt.

The LGPL 3.0 builds on the GNU GPL 3.0, whose text is
Fyllark-GPL-3.0.txt.
EOF

cat >"$stage/SOURCES.txt" <<EOF
Fyllark $version for Windows: where the sources are
===============================================================================

These programs were built from exactly these sources:

  Fyllark $version, commit $commit

  Debian 12 (bookworm) source packages, as Debian's archive holds them, with
  Debian's patches applied:
  qt6-base $(dsc_version "$qt_dsc")
$engine_list
  The compiler and its runtime, Debian 12's packages:
  $mingw_gcc
  $mingw_runtime

The build machine keeps the fetched source packages (the .dsc files and the
archives they list) in its cache folder, fyllark/sources/, beside the built
libraries. Fyllark's own sources hold the scripts that fetch and build all of
it (scripts/windows-libraries.sh, scripts/package-windows.sh).

For three years from the day this version was given out, KVIB gives anyone
who asks the complete corresponding source of these programs, every package
above included, on request to $maker_mail.
EOF

# Text files as Windows' Notepad shows them.
for text in "$stage"/*.txt "$stage"/licenses/*.txt; do
    sed -i 's/\r$//; s/$/\r/' "$text"
done

# What the installer puts in the program folder and the uninstaller takes away: every staged
# file, by name, so the uninstaller removes nothing it did not install.
{
    echo "; The staged files, written by scripts/package-windows.sh."
    echo "!macro FyllarkInstallFiles"
    (cd "$stage" && find . -mindepth 1 -type d | sort) | while read -r folder; do
        echo "  CreateDirectory \"\$INSTDIR\\${folder#./}\""
    done | sed 's|/|\\|g'
    (cd "$stage" && find . -type f ! -name files.nsh | sort) | while read -r file; do
        relative="${file#./}"
        folder="$(dirname "$relative")"
        [ "$folder" = . ] && folder="" || folder="\\${folder//\//\\}"
        echo "  SetOutPath \"\$INSTDIR$folder\""
        echo "  File \"$stage/$relative\""
    done
    echo "!macroend"
    echo "!macro FyllarkUninstallFiles"
    (cd "$stage" && find . -type f ! -name files.nsh | sort) | while read -r file; do
        relative="${file#./}"
        echo "  Delete \"\$INSTDIR\\${relative//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r folder; do
        relative="${folder#./}"
        echo "  RMDir \"\$INSTDIR\\${relative//\//\\}\""
    done
    echo "!macroend"
} >"$stage/files.nsh"

echo "== Installer"
mkdir -p "$output"
installer="$output/Fyllark-$version-setup.exe"
size_kb="$(du -sk --exclude=files.nsh "$stage" | cut -f1)"
copyright="$(sed -n 's/^set(FYLLARK_COPYRIGHT "\([^"]*\)".*/\1/p' app/CMakeLists.txt)"
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DSTAGE="$stage" -DICON="$build_dir/app/fyllark.ico" \
    -DCOPYRIGHT="$copyright" -DSIZE_KB="$size_kb" -DOUTFILE="$installer" \
    "$FYLLARK_ROOT/packaging/windows/fyllark.nsi"
echo "== Done in $((SECONDS - started)) s"
echo "$installer"
