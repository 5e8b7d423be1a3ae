#!/usr/bin/env bash
# Builds the Debian package of both programs and checks it with lintian:
#   ./scripts/package-deb.sh [BUILD_DIR]     (default build/deb)
# The package is BUILD_DIR/packages/fyllark_VERSION-RELEASE_ARCH.deb. The build is a Release
# build with Debian's own compiler and linker flags (hardening included), without the tests.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_missing_packages "${FYLLARK_DEB_PACKAGES[@]}"
cd "$FYLLARK_ROOT"
dir="${1:-build/deb}"

# The flags Debian builds its packages with; CMake does not read CPPFLAGS, so they go first in
# the compiler's flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DFYLLARK_BUILD_TESTS=OFF -DFYLLARK_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_CXX_FLAGS_RELEASE="-DNDEBUG" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS"
for program in app/fyllark cli/fyllark-cli; do
    if [ ! -x "$dir/$program" ]; then
        echo "error: $dir/$program was not built (is Qt 6 Widgets and Svg installed?)" >&2
        exit 1
    fi
done

rm -rf "$dir/packages"
(cd "$dir" && cpack -G DEB)
deb="$(find "$dir/packages" -maxdepth 1 -name 'fyllark_*.deb' | head -n 1)"
if [ -z "$deb" ]; then
    echo "error: cpack wrote no package into $dir/packages" >&2
    exit 1
fi

echo "== Contents of $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== lintian"
lintian --info --display-info --fail-on error,warning "$deb"
echo "Package: $deb"
