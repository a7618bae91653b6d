#!/usr/bin/env bash
# The main job: builds everything and runs the demos in Octave. Pictures and
# numbers go to the folder given (default: output/).
# Usage: scripts/run_demo.sh [output-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/output}" && cd "${1:-$root/output}" && pwd)

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)"

cd "$root/build/octave"
for demo in demo_*.m; do
  name=${demo%.m}
  echo "== $name"
  octave-cli --no-gui --norc --quiet --eval "warning('off', 'Octave:gnuplot-graphics'); $name('$out')" 2>&1 |
    grep -v 'ignoring const execution_exception& while preparing to exit' || true
done
echo "Results are in $out:"
ls -l "$out"
