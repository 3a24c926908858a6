#!/usr/bin/env bash
# Records the golden runs: every algorithm on the bundled hurricane tracks, with a coarse grid so that
# the recorded files stay small. Usage: tests/golden/make.sh PROGRAM (run from anywhere). Each case
# folder holds `args` (the arguments after the input file), `stdout` (the clustering time masked as
# "<t> sec"), `stderr`, `exit` and `files/` (every file the run writes but its lock and manifest).
set -euo pipefail
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
input="$here/../../examples/hurricanes_small_tn.txt"
record() {
  local name=$1; shift
  local dir="$here/$name"
  rm -rf "$dir"; mkdir -p "$dir/files"
  echo "$*" > "$dir/args"
  cp "$input" "$dir/files/in.txt"
  (cd "$dir/files" && "$prog" in.txt "$@" >"../stdout.raw" 2>"../stderr"; echo $? >"../exit") || true
  rm -f "$dir/files/in.txt"
  # the run's lock and manifest are records of the run, not results
  rm -f "$dir/files/"*.lock "$dir/files/"*.manifest
  sed -E 's/[0-9]+\.[0-9]{4} sec/<t> sec/g' "$dir/stdout.raw" > "$dir/stdout"; rm -f "$dir/stdout.raw"
}
record trfcm 0.05 10 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -20 -cl 3 -alg 1 -gfunc 2 -dfunc 2 -seed 3
record rivov 0.05 10 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -20 -cl 3 -alg 2 -gfunc 3 -dfunc 2 -seed 11
record centra 0.05 10 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -20 -alg 3 -dfunc 1
record txcentra 0.05 10 -diff 0 -epsilon 20000 -delta_sigma 0.5 -side -20 -alg 4 -dfunc 2
record sampling 0.05 10 -diff 0.5 -delta_sigma 0.6 -side -20 -cl 4 -alg 5 -no_interpolate
