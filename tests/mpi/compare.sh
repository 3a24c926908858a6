#!/usr/bin/env bash
# Runs every case of cases.txt once in one process and once under `mpirun -np NP`, and compares the
# exit status, standard output (the elapsed-time figure masked), standard error and every file the
# runs write. Usage: compare.sh PROGRAM NP [CASE ...] (MPIRUN: the launcher, mpirun by default).
# Ends with "N passed, M failed".
set -u
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
np=$2; shift 2
here=$(cd "$(dirname "$0")" && pwd)
root="$here/../.."
mpi=("${MPIRUN:-mpirun}" -np "$np" --oversubscribe)
# Containers often forbid the cross-process reads of Open MPI's shared-memory transport; copying
# through the shared segment works everywhere.
export OMPI_MCA_btl_vader_single_copy_mechanism=${OMPI_MCA_btl_vader_single_copy_mechanism:-none}
[ "$(id -u)" = 0 ] && mpi+=(--allow-run-as-root)
pass=0; fail=0
run() {  # DIR INPUT ARGS... : one run in DIR, its streams beside the files
  local dir=$1 input=$2; shift 2
  mkdir -p "$dir/files"
  [ -f "$root/$input" ] && cp "$root/$input" "$dir/files/in.txt"
  (cd "$dir/files" && "$@" </dev/null >"../stdout.raw" 2>"../stderr"; echo $? >"../exit")
  rm -f "$dir/files/in.txt" "$dir/files/"*.lock
  sed -E 's/[0-9]+\.[0-9]{4} sec/<t> sec/g' "$dir/stdout.raw" >"$dir/stdout"; rm -f "$dir/stdout.raw"
}
while IFS='|' read -r name input args; do
  case "$name" in ''|'#'*) continue ;; esac
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  work=$(mktemp -d)
  run "$work/one" "$input" "$prog" in.txt $args
  run "$work/many" "$input" timeout 600 "${mpi[@]}" "$prog" in.txt $args
  # mpirun's own notice of a process that ended with a non-zero status, between lines of 74 dashes
  awk '/^-+$/ && length($0) == 74 { skip = !skip; next } !skip' "$work/many/stderr" >"$work/many/stderr.run"
  mv "$work/many/stderr.run" "$work/many/stderr"
  if diff -r "$work/one" "$work/many" >"$work/diff"; then
    pass=$((pass+1))
  else
    fail=$((fail+1)); echo "$name (np $np):"; head -n 20 "$work/diff"
  fi
  rm -rf "$work"
done <"$here/cases.txt"
# The memory budget holds for each process: a spread run that exceeds it names the block of the
# first process that would exceed it (the first process holds the first 500 / NP).
work=$(mktemp -d)
run "$work/many" tests/data/hurricanes_medium_tn.txt timeout 600 "${mpi[@]}" "$prog" in.txt 0.05 20 -epsilon 50000 \
  -side -100 -cl 4 -alg 2 -gfunc 3 -seed 1 -max_memory 200000
want="trajectories of $(( 500 / np )) trajectories in 20 time slices"
if [ "$(cat "$work/many/exit")" = 1 ] && grep -q "uncertain $want" "$work/many/stderr"; then
  pass=$((pass+1))
else
  fail=$((fail+1)); echo "budget (np $np): expected exit 1 and a line with \"$want\""; cat "$work/many/stderr"
fi
rm -rf "$work"
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
