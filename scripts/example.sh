#!/usr/bin/env bash
# Builds the command-line program and clusters the bundled hurricane tracks
# (examples/hurricanes_small_tn.txt, 40 Atlantic storms) with RivOv-E-DED into 4 clusters.
#
# Usage: scripts/example.sh [RESULT_FOLDER]   (default: results/example in the checkout)
#   UNTRA_BUILD_DIR   build folder (default: build in the checkout)
#
# The result folder is made afresh on every run, so that it holds this run's files only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
untra_ensure_packages

build=${UNTRA_BUILD_DIR:-$root/build}
out=${1:-$root/results/example}
jobs=$(nproc 2>/dev/null || echo 2)

# Only a folder this script made (it holds the marker file) is ever emptied.
if [ -e "$out" ]; then
    if [ -f "$out/.untra-example" ]; then
        rm -rf "$out"
    elif [ -n "$(ls -A "$out")" ]; then
        echo "$out exists and is not a result folder of this script; choose another folder" >&2
        exit 1
    fi
fi
mkdir -p "$out"
: >"$out/.untra-example"
out=$(cd "$out" && pwd)
cp "$root/examples/hurricanes_small_tn.txt" "$out/"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$jobs" --target untra_cli
build=$(cd "$build" && pwd)

# min_support 0.05, 20 time slices, positions widened by 50 km, cell side 1/100 of the longer
# extent, 4 clusters, RivOv-E-DED (ERP over region extents), fixed seed: the same bytes every run.
args=(hurricanes_small_tn.txt 0.05 16 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 4
      -alg 2 -gfunc 3 -dfunc 1 -init spread -restarts 5 -seed 11 -runID rivov)
status=0
(cd "$out" && "$build/untra" "${args[@]}" 2>&1 | tee report.txt) || status=$?
echo
echo
if [ "$status" -ne 0 ]; then
    echo "the run ended with status $status; see $out/report.txt" >&2
    exit "$status"
fi
echo "results in $out:"
echo "  rivov                          cluster of every trajectory, one line each"
echo "  rivovCL_<j>.txt                the member trajectories of cluster j"
echo "  rivovV<j>_Tau_<k>.wkt, _Dir_   centroid j, time slice k: cells and direction"
echo "  hurricanes_small_tn.txt_traj.wkt, _empty_cell.wkt, _full_cell.wkt"
echo "                                 the loaded tracks and the grid"
echo "  rivov.manifest                 every file of the run with its checksum (check: see the README)"
echo "  report.txt                     what the program printed"
