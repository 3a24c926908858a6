#!/usr/bin/env bash
# Times whole runs of the command-line program: the reference clustering run on 1 thread and on
# more threads, the shared real data sets, and generated data sets of growing size.
#
# Usage: bench/run_bench.sh [options] [PROGRAM]
#   PROGRAM           the built program (default: build/untra beside this script's folder)
#   --quick           skip the 100,000-trajectory synthetic run
#   --sizes "N ..."   the sizes of the synthetic data sets (default "1000 5000 20000 100000")
#   --no-real         skip the shared real data sets (the reference run included)
#   --no-synthetic    skip the generated data sets
#   --repeat N        run every case N times and report the fastest (default 1)
#   --data DIR        the shared data folder (default: ../shared/data beside the checkout)
#
# Prints one line per run: data set, number of trajectories, algorithm, threads, wall seconds of
# the whole process, peak resident memory in MiB (from /usr/bin/time) and the arguments after the
# input file; then the speed-up and parallel efficiency of the reference run. Every run works on a
# copy of its input in a fresh folder under ${TMPDIR:-/tmp} (the loader writes an echo file beside
# its input, the runs write their results into their working folder); the scratch folder is
# removed at the end, and nothing is written into the checkout.
set -u
export LC_ALL=C
# The whole script is one block, read before it runs, so that editing the file cannot disturb a run.
{

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
prog="$root/build/untra"
data="$(cd "$root/.." && pwd)/shared/data"
quick=0; real=1; synthetic=1; repeat=1; sizes=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1 ;;
    --no-real) real=0 ;;
    --no-synthetic) synthetic=0 ;;
    --repeat) shift; repeat=${1:-1} ;;
    --sizes) shift; sizes=${1:-} ;;
    --data) shift; data=${1:-} ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "run_bench.sh: unknown option $1" >&2; exit 2 ;;
    *) prog=$1 ;;
  esac
  shift
done
case "$repeat" in ''|*[!0-9]*|0) echo "run_bench.sh: --repeat needs a positive number" >&2; exit 2 ;; esac
if [ -d "$(dirname "$prog")" ]; then d=$(cd "$(dirname "$prog")" && pwd); prog="${d%/}/$(basename "$prog")"; fi
if [ ! -f "$prog" ] || [ ! -x "$prog" ]; then echo "run_bench.sh: no program at $prog (build it, or give its path)" >&2; exit 2; fi
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
    echo "run_bench.sh: installing GNU time for the peak-memory figures" >&2
    (apt-get install -y time >/dev/null 2>&1 || { apt-get update >/dev/null 2>&1 && apt-get install -y time >/dev/null 2>&1; })
  fi
  if [ ! -x /usr/bin/time ]; then echo "run_bench.sh: needs GNU time at /usr/bin/time (apt-get install time)" >&2; exit 2; fi
fi

cores=$(nproc)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/untra_bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

echo "# program: $prog"
echo "# machine: $cores hardware threads, $(lscpu 2>/dev/null | sed -n 's/^Model name: *//p' | head -n 1)"
[ "$repeat" -gt 1 ] && echo "# each figure is the fastest of $repeat runs"
printf '%-26s %7s %4s %7s %9s %9s  %s\n' data_set N alg threads wall_s peak_MiB args

# run NAME FILE THREADS ARGS...: times the program on a copy of FILE with ARGS and -threads THREADS.
run() {
  local name=$1 file=$2 threads=$3; shift 3
  local n alg="-" best="" peak=0 k w m rc dir t0 t1
  n=$(grep -c . "$file")
  local prev=""
  for a in "$@"; do [ "$prev" = "-alg" ] && alg=$a; prev=$a; done
  for ((k = 0; k < repeat; k++)); do
    dir="$scratch/run"
    rm -rf "$dir"; mkdir -p "$dir"
    cp "$file" "$dir/in.txt"
    t0=$EPOCHREALTIME
    (cd "$dir" && /usr/bin/time -f '%M' -o .time "$prog" in.txt "$@" -threads "$threads" >.stdout 2>.stderr)
    rc=$?
    t1=$EPOCHREALTIME
    if [ $rc != 0 ]; then
      printf '%-26s %7s %4s %7s %9s %9s  %s\n' "$name" "$n" "$alg" "$threads" "FAIL($rc)" - "$*"
      sed -n '1,3p' "$dir/.stderr" | grep -v '^Command exited' | sed 's/^/#   /'
      failed=1
      rm -rf "$dir"
      return 1
    fi
    w=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    m=$(tail -n 1 "$dir/.time")
    if [ -z "$best" ] || awk -v a="$w" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$w; fi
    [ "$m" -gt "$peak" ] && peak=$m
    rm -rf "$dir"
  done
  printf '%-26s %7s %4s %7s %9s %9.1f  %s\n' "$name" "$n" "$alg" "$threads" "$best" "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')" "$*"
  last_wall=$best
}

thread_steps() {  # 1 2 4 ... and the number of hardware threads
  local t=1
  while [ $t -lt "$cores" ]; do echo $t; t=$((t * 2)); done
  echo "$cores"
}

declare -A ref_wall=()
ref_args="0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 8 -alg 2 -gfunc 3 -dfunc 2 -seed 7"

if [ $real = 1 ]; then
  if [ ! -d "$data" ]; then
    echo "# no shared data at $data: real data sets skipped"
  else
    # The reference clustering run, on 1, 2, 4, ... threads.
    f="$data/hurricanes/hurricanes_large_tn.txt"
    if [ -f "$f" ]; then
      for t in $(thread_steps); do
        # shellcheck disable=SC2086
        run hurricanes_large_tn "$f" "$t" $ref_args && ref_wall[$t]=$last_wall
      done
    fi
    # Every shared data set with the arguments of its kind, on all cores and on one thread.
    for f in "$data"/*/*.txt; do
      [ -f "$f" ] || continue
      name=$(basename "$f" .txt)
      case "$name" in
        hurricanes_*_tn) set -- 0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 8 -alg 2 -gfunc 3 -dfunc 2 -seed 7 ;;
        hurricanes_*) set -- 0.05 16 -diff 0.5 -delta_sigma 0.6 -side -80 -cl 6 -alg 5 ;;
        geolife_*_tn) set -- 0.05 16 -diff 0 -epsilon 50 -delta_sigma 0.5 -side 400 -cl 4 -alg 1 -gfunc 2 -dfunc 2 -no_interpolate -seed 11 ;;
        geolife_*) set -- 0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 4 -alg 2 -gfunc 3 -dfunc 2 -seed 11 ;;
        icebergs_*_tn) set -- 0.05 20 -diff 0 -epsilon 20000 -delta_sigma 0.5 -side -100 -alg 4 -dfunc 2 ;;
        icebergs_*) set -- 0.05 16 -diff 0.5 -delta_sigma 0.6 -side -80 -cl 6 -alg 5 ;;
        *) continue ;;
      esac
      [ "$name" = hurricanes_large_tn ] && continue  # the reference run above
      run "$name" "$f" "$cores" "$@"
      run "$name" "$f" 1 "$@"
    done
    # The preparation on geolife_large_tn: no run stops right after it, so this is the whole CenTra
    # run (-alg 3), whose time is mostly preparation; bench_kernels' BM_Preparation times the stage
    # alone.
    f="$data/geolife/geolife_large_tn.txt"
    if [ -f "$f" ]; then
      run geolife_large_tn "$f" 1 0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -alg 3 -dfunc 2
      run geolife_large_tn "$f" "$cores" 0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -alg 3 -dfunc 2
    fi
  fi
fi

if [ $synthetic = 1 ]; then
  if [ -z "$sizes" ]; then
    sizes="1000 5000 20000 100000"
    [ $quick = 1 ] && sizes="1000 5000 20000"
  fi
  # Settings that find the generated routes (at tau 100 with -dfunc 2 every trajectory lands in one
  # cluster; the README's memory figures keep those settings).
  syn_args="0.05 16 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 10 -alg 2 -gfunc 3 -dfunc 1 -init spread -seed 7"
  for n in $sizes; do
    f="$scratch/synthetic_$n.txt"
    python3 "$here/gen_synthetic.py" --n "$n" --samples 40 --routes 10 --seed 1 --out "$f" || { failed=1; continue; }
    # shellcheck disable=SC2086
    run "synthetic_$n" "$f" "$cores" $syn_args
    # shellcheck disable=SC2086
    [ "$n" -le 5000 ] && run "synthetic_$n" "$f" 1 $syn_args
    rm -f "$f"
  done
fi

if [ -n "${ref_wall[1]:-}" ]; then
  echo "# reference run (hurricanes_large_tn $ref_args):"
  for t in $(thread_steps); do
    [ -n "${ref_wall[$t]:-}" ] || continue
    awk -v t="$t" -v one="${ref_wall[1]}" -v w="${ref_wall[$t]}" \
      'BEGIN { s = one / w; printf "#   %2d threads: %7.3f s, speed-up %5.2f, efficiency %4.2f\n", t, w, s, s / t }'
  done
fi
exit $failed
}
