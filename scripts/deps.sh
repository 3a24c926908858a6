# Sourced by the build scripts: makes sure the tools and libraries the build needs are on the
# machine. What is missing is installed with apt-get when the script runs as root (or can use sudo
# without a password); otherwise the script names the packages and stops.
#
#   untra_ensure_packages [extra Debian packages...]

# The Python package (python/): pybind11, the interpreter's headers, numpy; pandas and pytest for its
# tests, GeoPandas and Matplotlib for its map (those tests skip themselves without them).
UNTRA_PYTHON_PACKAGES="pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pandas python3-pytest
    python3-geopandas python3-matplotlib"

untra_missing_packages() {
    local missing=() tool pkg
    # tool:package pairs, checked on PATH
    for tool in cmake:cmake make:make gcc:gcc g++:g++ nm:binutils pkg-config:pkg-config; do
        command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
    done
    # libraries, checked with dpkg when it is there, else by their files
    # libcli11-dev, libgdal-dev, libproj-dev: untra-prep and the GIS layers; gdal-bin, proj-bin: ogr2ogr,
    # ogrinfo and cs2cs for their tests; librsvg2-bin: rsvg-convert for the picture's tests;
    # openmpi-bin, libopenmpi-dev: runs spread over processes (mpirun) and their tests
    # shellcheck disable=SC2086
    for pkg in libgtest-dev libgdal-dev libproj-dev libcli11-dev gdal-bin proj-bin librsvg2-bin openmpi-bin libopenmpi-dev \
        $UNTRA_PYTHON_PACKAGES "$@"; do
        if command -v dpkg-query >/dev/null 2>&1; then
            [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" = installed ] || missing+=("$pkg")
        else
            case "$pkg" in
                libgtest-dev) [ -e /usr/include/gtest/gtest.h ] || missing+=("$pkg") ;;
                libbenchmark-dev) [ -e /usr/include/benchmark/benchmark.h ] || missing+=("$pkg") ;;
                libgdal-dev) [ -e /usr/include/gdal/gdal.h ] || missing+=("$pkg") ;;
                libproj-dev) [ -e /usr/include/proj.h ] || missing+=("$pkg") ;;
                libcli11-dev) [ -e /usr/include/CLI/CLI.hpp ] || missing+=("$pkg") ;;
                gdal-bin) command -v ogr2ogr >/dev/null 2>&1 || missing+=("$pkg") ;;
                proj-bin) command -v cs2cs >/dev/null 2>&1 || missing+=("$pkg") ;;
                openmpi-bin) command -v mpirun >/dev/null 2>&1 || missing+=("$pkg") ;;
                libopenmpi-dev) command -v mpicxx >/dev/null 2>&1 || missing+=("$pkg") ;;
            esac
        fi
    done
    printf '%s\n' "${missing[@]}" | sort -u | grep -v '^$' || true
}

untra_ensure_packages() {
    local missing
    missing=$(untra_missing_packages "$@")
    [ -z "$missing" ] && return 0
    # shellcheck disable=SC2086
    set -- $missing
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo="sudo"
        else
            echo "missing packages: $*" >&2
            echo "install them with: sudo apt-get install $*" >&2
            return 1
        fi
    fi
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "missing packages: $* (and no apt-get to install them)" >&2
        return 1
    fi
    echo "installing: $*" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null
}
