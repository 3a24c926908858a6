#!/usr/bin/env bash
# Times one clustering spread over 1, 2, 4 and 8 processes on this machine (mpirun), with the peak
# resident memory of every process, and checks that every run writes the bytes of the
# one-process run.
#
# Usage: bench/run_mpi.sh [options] [PROGRAM]
#   PROGRAM            the built program, with MPI (default: build/untra beside this folder)
#   --n N              synthetic trajectories (default 100000)
#   --ranks "K ..."    process counts (default "1 2 4 8"; 1 runs without mpirun)
#   --threads T        worker threads per process (default: the machine's threads shared by the
#                      processes, as the program chooses them under mpirun)
#   --args "ARGS"      the arguments after the input file (default below: RivOv-E-DED settings that
#                      find the generated routes)
#
# Prints per run: processes, threads per process, wall seconds, the peak of process 0 and the
# largest peak of the others in MiB, their sum, and "same" when every output file equals the
# one-process run's. Works in a scratch folder under ${TMPDIR:-/tmp}, removed at the end.
set -u
export LC_ALL=C
{
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
prog="$root/build/untra"
n=100000; ranks="1 2 4 8"; threads=""
args="0.05 16 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 10 -alg 2 -gfunc 3 -dfunc 1 -init spread -seed 7"
while [ $# -gt 0 ]; do
  case "$1" in
    --n) shift; n=$1 ;;
    --ranks) shift; ranks=$1 ;;
    --threads) shift; threads=$1 ;;
    --args) shift; args=$1 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    -*) echo "run_mpi.sh: unknown option $1" >&2; exit 2 ;;
    *) prog=$1 ;;
  esac
  shift
done
if [ -d "$(dirname "$prog")" ]; then d=$(cd "$(dirname "$prog")" && pwd); prog="${d%/}/$(basename "$prog")"; fi
[ -x "$prog" ] || { echo "run_mpi.sh: no program at $prog" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "run_mpi.sh: needs GNU time at /usr/bin/time (apt-get install time)" >&2; exit 2; }
command -v mpirun >/dev/null || { echo "run_mpi.sh: needs mpirun (apt-get install openmpi-bin)" >&2; exit 2; }
mpi=(mpirun --oversubscribe --bind-to none)
[ "$(id -u)" = 0 ] && mpi+=(--allow-run-as-root)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/untra_mpi.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 "$here/gen_synthetic.py" --n "$n" --samples 40 --routes 10 --seed 1 --out "$scratch/in.txt" || exit 1
echo "# program: $prog"
echo "# data: gen_synthetic.py --n $n --samples 40 --routes 10 --seed 1 ($(du -m "$scratch/in.txt" | cut -f1) MB)"
echo "# args: $args"
echo "# machine: $(nproc) hardware threads, $(free -g | awk '/^Mem:/ { print $2 }') GB"
printf '%9s %8s %8s %11s %12s %10s  %s\n' processes threads wall_s peak0_MiB peak_rest_MiB sum_MiB output
failed=0
for k in $ranks; do
  dir="$scratch/run$k"; mkdir -p "$dir"; cp "$scratch/in.txt" "$dir/in.txt"
  extra=(); [ -n "$threads" ] && extra=(-threads "$threads")
  t0=$EPOCHREALTIME
  if [ "$k" = 1 ]; then
    # shellcheck disable=SC2086
    (cd "$dir" && /usr/bin/time -f '%M' -o .peak.0 "$prog" in.txt $args "${extra[@]}" >.stdout 2>.stderr)
  else
    # shellcheck disable=SC2086
    (cd "$dir" && "${mpi[@]}" -np "$k" sh -c 'exec /usr/bin/time -f %M -o ".peak.$OMPI_COMM_WORLD_RANK" "$@"' sh \
      "$prog" in.txt $args "${extra[@]}" </dev/null >.stdout 2>.stderr)
  fi
  rc=$?
  t1=$EPOCHREALTIME
  if [ $rc != 0 ]; then echo "# $k processes: exit $rc"; sed -n 1,5p "$dir/.stderr"; failed=1; continue; fi
  p0=$(tail -n 1 "$dir/.peak.0")
  rest=0; sum=$p0
  for f in "$dir"/.peak.*; do
    [ "$f" = "$dir/.peak.0" ] && continue
    m=$(tail -n 1 "$f"); sum=$((sum + m)); [ "$m" -gt "$rest" ] && rest=$m
  done
  t=${threads:-$(( $(nproc) / k > 0 ? $(nproc) / k : 1 ))}
  same="-"
  if [ "$k" != 1 ] && [ -d "$scratch/run1" ]; then
    same=same
    for f in $(cd "$scratch/run1" && ls); do
      case "$f" in in.txt|*.lock) continue ;; esac
      cmp -s "$scratch/run1/$f" "$dir/$f" || { same="DIFFERS ($f)"; failed=1; break; }
    done
    sed -E 's/[0-9]+\.[0-9]{4} sec//' "$scratch/run1/.stdout" | cmp -s - <(sed -E 's/[0-9]+\.[0-9]{4} sec//' "$dir/.stdout") ||
      { same="DIFFERS (stdout)"; failed=1; }
  fi
  printf '%9s %8s %8.2f %11.1f %12.1f %10.1f  %s\n' "$k" "$t" "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" \
    "$(awk -v m="$p0" 'BEGIN { print m / 1024 }')" "$(awk -v m="$rest" 'BEGIN { print m / 1024 }')" \
    "$(awk -v m="$sum" 'BEGIN { print m / 1024 }')" "$same"
  [ "$k" != 1 ] && rm -rf "$dir"
done
exit $failed
}
