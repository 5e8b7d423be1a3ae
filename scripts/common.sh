# Shared by the run and test scripts: package set-up and the build folders.
set -euo pipefail

FYLLARK_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export FYLLARK_ROOT

# Debian packages the build, the tests and the benchmarks need.
FYLLARK_PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-svg-dev libgl-dev libpugixml-dev libzip-dev zlib1g-dev libdeflate-dev
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang-format clang-tidy
    libreoffice-calc-nogui poppler-utils python3-openpyxl time
    xvfb xauth imagemagick xdotool
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

# Installs only what is missing, so a set-up machine is not touched.
install_missing_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
    fi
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
