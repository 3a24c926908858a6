#!/usr/bin/env bash
# A run under `mpirun -np NP` stopped by a signal while it clusters: sent to mpirun (which passes
# SIGTERM on to every process) and sent to one process alone. Each time every process ends, the
# first one's line says the run stopped before it wrote a file, the folder of the earlier run is as
# it was (its files and manifest byte for byte) and no temporary is left.
# Usage: stops.sh PROGRAM NP (MPIRUN: the launcher, mpirun by default). Ends with "N passed, M failed".
set -u
prog=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
np=$2
here=$(cd "$(dirname "$0")" && pwd)
root="$here/../.."
mpi=("${MPIRUN:-mpirun}" -np "$np" --oversubscribe)
export OMPI_MCA_btl_vader_single_copy_mechanism=${OMPI_MCA_btl_vader_single_copy_mechanism:-none}
[ "$(id -u)" = 0 ] && mpi+=(--allow-run-as-root)
# A clustering whose starts go on for minutes; every iteration is a check of the stop.
args=(in.txt 0.05 20 -epsilon 50000 -side -100 -cl 4 -alg 2 -gfunc 3 -seed 1 -progress -restarts)
pass=0; fail=0
bad() { fail=$((fail+1)); echo "$1: $2"; }

# The sums of the folder's files, the test's own out and err aside.
sums() { (cd "$1" && ls -A | grep -vx -e out -e err | xargs -d '\n' sha256sum --) ; }

# TARGET (mpirun or rank), SIGNAL, the signal named in the line
trial() {
  local target=$1 sig=$2 named=$3 name="$1 $2"
  local work; work=$(mktemp -d)
  cp "$root/tests/data/hurricanes_medium_tn.txt" "$work/in.txt"
  # the earlier run of the stem, completed
  (cd "$work" && timeout 600 "${mpi[@]}" "$prog" "${args[@]}" 1 </dev/null >/dev/null 2>&1)
  local before; before=$(sums "$work")
  (cd "$work" && exec timeout 600 "${mpi[@]}" "$prog" "${args[@]}" 10000 </dev/null >out 2>err) &
  local launcher=$!
  local i
  for i in $(seq 6000); do grep -q 'iteration 1:' "$work/err" 2>/dev/null && break; sleep 0.05; done
  # timeout's child is mpirun; mpirun's children are the processes of the run
  local mpirun_pid; mpirun_pid=$(pgrep -P "$launcher" | head -n 1)
  local ranks; ranks=$(pgrep -P "$mpirun_pid")
  if [ "$target" = mpirun ]; then
    kill -s "$sig" "$mpirun_pid"
  else
    kill -s "$sig" "$(echo "$ranks" | tail -n 1)"
  fi
  wait "$launcher"; local status=$?
  # mpirun may end while its processes still end (as zombies they wait for their new parent)
  local left=1 p
  for i in $(seq 1200); do
    left=0
    for p in $ranks; do case "$(ps -o stat= -p "$p" 2>/dev/null)" in ''|Z*) ;; *) left=1 ;; esac; done
    [ "$left" = 0 ] && break
    sleep 0.05
  done
  local line="interrupted by $named: the run stopped before it wrote a file"
  local after; after=$(sums "$work")
  if ! grep -qx '# status 0' "$work/runID.manifest" 2>/dev/null; then bad "$name" "the earlier run did not complete"
  elif [ "$status" = 0 ] || [ "$status" = 124 ]; then bad "$name" "mpirun ended with status $status"
  elif [ "$left" = 1 ]; then bad "$name" "a process of the run is still there"
  elif [ "$(grep -cxF "$line" "$work/err")" != 1 ]; then bad "$name" "no line \"$line\""; grep -v iteration "$work/err"
  elif [ "$before" != "$after" ]; then bad "$name" "the folder changed"; diff <(echo "$before") <(echo "$after")
  elif ls -A "$work" | grep -q '^\.untra-tmp-'; then bad "$name" "temporaries left"
  else pass=$((pass+1)); fi
  rm -rf "$work"
}

trial mpirun TERM SIGTERM
trial mpirun INT SIGTERM  # mpirun passes SIGTERM on for SIGINT
trial rank INT SIGINT
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
