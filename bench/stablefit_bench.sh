#!/usr/bin/env bash
# stablefit on seeded levwalk samples, side by side in one run with its own
# quantile start and with scipy's quantile start (levy_stable._fitstart,
# McCulloch's method, Debian python3-scipy) on the same samples: bias and
# RMSE of each parameter and the median time of one fit, per law; one fit of
# a 1,000-value sample, with scipy's maximum-likelihood fit beside it when
# asked (--ml: minutes); and the median time of one Octave call on 10,000
# values.
# Usage: bench/stablefit_bench.sh [build-folder] [reps] [--ml]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ml=
args=()
for a in "$@"; do
  if [ "$a" = --ml ]; then ml=--ml; else args+=("$a"); fi
done
build=$(cd "${args[0]:-$root/build}" && pwd)
reps=${args[1]:-50}
n=10000
ml_n=1000
laws=(0.8,0 0.8,0.5 1.2,0 1.2,0.5 1.5,0 1.5,0.5 1.9,0 1.9,0.5)
# Debian's python3-scipy lives with the system interpreter.
python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
octave_laws=$(printf '%s;' "${laws[@]}")
# This Octave build says "ignoring const execution_exception" on every exit.
octave-cli --no-gui --norc --quiet --eval "addpath('$build/octave'); addpath('$root/bench');
  stablefit_bench('$work', $reps, $n, [${octave_laws%;}], $ml_n);" \
  2> >(grep -v 'ignoring const execution_exception' >&2)
"$python" "$root/bench/stablefit_bench.py" "$work" "$n" "$reps" "${laws[@]}" $ml
