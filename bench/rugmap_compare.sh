#!/usr/bin/env bash
# rugmap from Octave side by side, in rounds, with (a) the per-radius
# definition (RegularityMap, timed by bench/rugmap_compare_definition),
# (b) a numpy + scipy.ndimage pipeline (Debian python3-scipy) and (c) an
# Octave conv2 pipeline, all on the same image read from one file; prints
# the median seconds of each and the ratios. Then the peak memory of an
# Octave process mapping a 4096 x 4096 image with nres = 30, against one
# that only makes the image and a result-sized matrix.
#
# Usage: bench/rugmap_compare.sh [build-folder] [options]
#   -m "sum max var frontmax ecart"  measures
#   -n "3 10 30"                     numbers of resolutions
#   -r 3                             rounds
#   -s 2048                          image side
#   -d 10                            largest nres for the per-radius definition and
#                                    the per-offset "ecart" pipelines (slow: the
#                                    definition takes minutes per call at nres 30)
#   -M                               skip the peak-memory runs
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then build=$1; shift; fi
build=$(cd "$build" && pwd)
measures="sum max var frontmax ecart"
resolutions="3 10 30"
rounds=3
side=2048
slow_max=10
memory=1
while getopts "m:n:r:s:d:M" opt; do
  case $opt in
    m) measures=$OPTARG ;;
    n) resolutions=$OPTARG ;;
    r) rounds=$OPTARG ;;
    s) side=$OPTARG ;;
    d) slow_max=$OPTARG ;;
    M) memory=0 ;;
    *) exit 2 ;;
  esac
done
octave_cmd=(octave-cli --no-gui --norc --quiet --no-history)
python=/usr/bin/python3   # Debian's python3-scipy lives with the system interpreter
definition=$build/rugmap_compare_definition
[ -x "$definition" ] || { echo "build $definition first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
image=$work/image.bin
"$python" -c "
import numpy as np
np.random.default_rng(42).uniform(0.5, 1.5, ($side, $side)).tofile('$image')"

engine() {  # seconds of one rugmap call from Octave on the image
  "${octave_cmd[@]}" --eval "addpath('$build/octave');
    fid = fopen('$image'); img = fread(fid, [$side, $side], 'double')'; fclose(fid);
    rugmap(img(1:32, 1:32), '$1', 2);
    t0 = tic; e = rugmap(img, '$1', $2); t = toc(t0);
    printf('%.6f %.10g\n', t, sum(e(isfinite(e))));" 2>/dev/null | tail -1
}
conv2_pipeline() {
  "${octave_cmd[@]}" --eval "addpath('$root/bench');
    rugmap_compare_conv2('$image', $side, $side, '$1', $2);" 2>/dev/null | tail -1
}
scipy_pipeline() { "$python" "$root/bench/rugmap_compare.py" "$image" $side $side "$1" "$2"; }
definition_call() { "$definition" "$image" $side $side "$1" "$2"; }

results=$work/results
: > "$results"
record() {  # record NAME MEASURE NRES OUTPUT
  echo "$1 $2 $3 ${4:-n/a}" >> "$results"
}
echo "rugmap ${side}x${side}: $rounds round(s); measures: $measures; nres: $resolutions"
for ((round = 1; round <= rounds; round++)); do
  for nres in $resolutions; do
    for m in $measures; do
      record engine "$m" "$nres" "$(engine "$m" "$nres")"
      slow=0
      [ "$nres" -le "$slow_max" ] && slow=1
      [ $slow = 1 ] && record definition "$m" "$nres" "$(definition_call "$m" "$nres")"
      if [ "$m" != ecart ] || [ $slow = 1 ]; then
        record scipy "$m" "$nres" "$(scipy_pipeline "$m" "$nres")"
        record conv2 "$m" "$nres" "$(conv2_pipeline "$m" "$nres")"
      fi
      echo "  round $round: $m nres $nres done" >&2
    done
  done
done

median() {  # median of the seconds of NAME MEASURE NRES, or "-"
  awk -v n="$1" -v m="$2" -v r="$3" '$1 == n && $2 == m && $3 == r && $4 != "n/a" {print $4}' \
    "$results" | sort -g | awk '{a[NR] = $1} END {if (NR) print a[int((NR + 1) / 2)]; else print "-"}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-" || a == 0) print "-"; else printf "%.1f", b / a}'; }
printf '\nmedian seconds (ratio = other / engine)\n'
printf '%-9s %5s %9s %11s %7s %9s %7s %9s %7s\n' measure nres engine definition ratio scipy ratio conv2 ratio
for nres in $resolutions; do
  for m in $measures; do
    e=$(median engine "$m" "$nres"); d=$(median definition "$m" "$nres")
    s=$(median scipy "$m" "$nres"); c=$(median conv2 "$m" "$nres")
    printf '%-9s %5s %9s %11s %7s %9s %7s %9s %7s\n' "$m" "$nres" "$e" "$d" "$(ratio "$e" "$d")" \
      "$s" "$(ratio "$e" "$s")" "$c" "$(ratio "$e" "$c")"
  done
done
# Same maps? Checksums of the finite exponents of the last round.
printf '\nchecksums of the finite exponents, last round (engine / definition / scipy / conv2):\n'
for nres in $resolutions; do
  for m in $measures; do
    sums=$(for who in engine definition scipy conv2; do
      awk -v n="$who" -v m="$m" -v r="$nres" '$1 == n && $2 == m && $3 == r {s = $5} END {print (s == "" ? "-" : s)}' "$results"
    done | tr '\n' ' ')
    printf '  %-9s %3s  %s\n' "$m" "$nres" "$sums"
  done
done

if [ $memory = 1 ]; then
  peak() { /usr/bin/time -f '%M' "${octave_cmd[@]}" --eval "addpath('$build/octave'); $1" 2>&1 >/dev/null | tail -1; }
  make="rand('seed', 1); img = rand(4096) + 0.5;"
  base=$(peak "$make e = zeros(4096); e(1) = 1;")
  printf '\npeak resident memory, 4096 x 4096 image (%d MiB of doubles), nres = 30:\n' $((4096 * 4096 * 8 / 1048576))
  printf '  %-9s %s\n' "host" "$((base / 1024)) MiB  (Octave making the image and a result-sized matrix)"
  for m in sum ecart; do
    [ "$m" = ecart ] && [ "$slow_max" -lt 30 ] && continue
    p=$(peak "$make e = rugmap(img, '$m', 30);")
    printf '  %-9s %s\n' "$m" "$((p / 1024)) MiB  (+$(((p - base) / 1024)) MiB over the host's)"
  done
  for m in max frontmax; do
    p=$(peak "$make e = rugmap(img, '$m', 30);")
    printf '  %-9s %s\n' "$m" "$((p / 1024)) MiB  (+$(((p - base) / 1024)) MiB over the host's)"
  done
fi
