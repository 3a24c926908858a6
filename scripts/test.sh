#!/usr/bin/env bash
# Builds untra with its tests and runs the whole test suite.
#
# Usage: scripts/test.sh [CMAKE_OPTION...]
#   UNTRA_BUILD_DIR   build folder (default: build in the checkout)
#   e.g. UNTRA_BUILD_DIR=build-sanitize scripts/test.sh -DUNTRA_SANITIZE=ON
#
# The end-to-end tests read the shared data sets and recorded runs from ../shared beside the
# checkout when it is there, and skip themselves when it is not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
untra_ensure_packages

build=${UNTRA_BUILD_DIR:-$root/build}
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUNTRA_BUILD_TESTS=ON "$@"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
