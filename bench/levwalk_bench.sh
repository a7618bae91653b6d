#!/usr/bin/env bash
# levwalk(1.5, 0.5, 0, 1, 1e7) from Octave, side by side in one run with the
# plain single-threaded loop and with scipy.stats.levy_stable, in rounds
# (Octave, loop, scipy, Octave, loop, scipy, ...); prints median rates and
# the ratios. Then the peak memory of an Octave process that makes the walk,
# against one that only allocates two result-sized matrices.
# Usage: bench/levwalk_bench.sh [build-folder] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-5}
n=10000000
octave_cmd=(octave-cli --no-gui --norc --quiet)

octave_rate() {
  "${octave_cmd[@]}" --eval "addpath('$build/octave'); levwalk(1.5,0.5,0,1,10);
    tic; [w, dx] = levwalk(1.5, 0.5, 0, 1, $n); t = toc; printf('%.6g\n', $n / t);" 2>/dev/null | tail -1
}
loop_rate() { "$build/levwalk_plain_loop" "$n" 1 | sed 's/.*: \([0-9.e+]*\) variates\/s.*/\1/'; }
scipy_rate() {
  "$python" -c "
import time, sys
from scipy.stats import levy_stable
n = int(sys.argv[1]); t = time.perf_counter()
levy_stable.rvs(1.5, 0.5, size=n, random_state=1); print(n / (time.perf_counter() - t))" "$1"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Debian's python3-scipy lives with the system interpreter.
python=/usr/bin/python3
have_scipy=1
"$python" -c 'import scipy' 2>/dev/null || have_scipy=0
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((r = 1; r <= rounds; r++)); do
  echo "octave $(octave_rate)" >> "$results"
  echo "loop $(loop_rate)" >> "$results"
  if [ $have_scipy = 1 ]; then
    echo "scipy6 $(scipy_rate 1000000)" >> "$results"
    echo "scipy7 $(scipy_rate $n)" >> "$results"
  fi
done
o=$(awk '$1=="octave"{print $2}' "$results" | median)
l=$(awk '$1=="loop"{print $2}' "$results" | median)
printf 'levwalk from Octave, 1e7 variates : %.3g variates/s (median of %d)\n' "$o" "$rounds"
printf 'plain single-threaded loop, 1e7   : %.3g variates/s\n' "$l"
printf 'ratio levwalk / plain loop        : %.2f\n' "$(awk -v a="$o" -v b="$l" 'BEGIN {print a / b}')"
if [ $have_scipy = 1 ]; then
  s6=$(awk '$1=="scipy6"{print $2}' "$results" | median)
  s7=$(awk '$1=="scipy7"{print $2}' "$results" | median)
  printf 'scipy levy_stable.rvs, 1e6 / 1e7   : %.3g / %.3g variates/s\n' "$s6" "$s7"
  printf 'ratio levwalk / scipy at 1e7      : %.2f\n' "$(awk -v a="$o" -v b="$s7" 'BEGIN {print a / b}')"
fi

peak() { /usr/bin/time -f '%M' "${octave_cmd[@]}" --eval "addpath('$build/octave'); $1" 2>&1 >/dev/null | tail -1; }
with_walk=$(peak "[w, dx] = levwalk(1.5, 0.5, 0, 1, $n);")
two_matrices=$(peak "w = zeros($n + 1, 1); dx = zeros($n, 1); w(1) = 1; dx(1) = 1;")
printf 'peak memory, Octave making the walk : %d MiB\n' $((with_walk / 1024))
printf 'peak memory, Octave making two zero matrices of the same sizes: %d MiB\n' $((two_matrices / 1024))
