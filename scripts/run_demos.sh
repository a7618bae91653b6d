#!/usr/bin/env bash
# Runs every demo_*.m beside the built plug-ins, each in its own Octave, and
# checks it: the demo ends without an error (a demo raises one when a number
# it checks does not hold) and writes at least one PNG picture. Pictures go
# to OUTDIR; without OUTDIR they go to a temporary folder that is removed.
# Exits non-zero and names the demos that failed.
# Usage: scripts/run_demos.sh OCTAVE_BUILD_DIR [OUTDIR]
set -uo pipefail
if [ $# -lt 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 OCTAVE_BUILD_DIR [OUTDIR]" >&2
  exit 2
fi
plugins=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -ge 2 ]; then
  out=$(mkdir -p "$2" && cd "$2" && pwd) || exit 2
else
  out=$work/pictures
  mkdir -p "$out"
fi

failed=()
for demo in "$plugins"/demo_*.m; do
  name=$(basename "$demo" .m)
  echo "== $name"
  # A folder of its own, so that a picture left from an earlier run cannot
  # stand in for one this run did not write.
  dir=$work/$name
  mkdir -p "$dir"
  status=0
  (cd "$dir" && octave-cli --no-gui --norc --quiet --no-history --eval \
     "addpath('$plugins'); warning('off', 'Octave:gnuplot-graphics'); $name('$dir')") 2>&1 |
    grep -v 'ignoring const execution_exception& while preparing to exit'
  status=${PIPESTATUS[0]}
  pictures=()
  for picture in "$dir"/*.png; do
    [ -f "$picture" ] || continue
    if [ "$(head -c 4 "$picture" | tail -c 3)" != "PNG" ]; then
      echo "$name: $(basename "$picture") is not a PNG picture" >&2
      status=1
    fi
    pictures+=("$picture")
  done
  if [ ${#pictures[@]} -eq 0 ]; then
    echo "$name: wrote no picture" >&2
    status=1
  fi
  if [ "$status" -ne 0 ]; then
    failed+=("$name")
    continue
  fi
  mv -f "${pictures[@]}" "$out"/
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED demos: ${failed[*]}" >&2
  exit 1
fi
if [ $# -ge 2 ]; then
  echo "Pictures are in $out:"
  ls -l "$out"
fi
