#!/usr/bin/env bash
# The main job: installs what is missing, builds everything and runs the
# demos in Octave. Pictures go to the folder given (default: output/);
# `scripts/run_demo.sh docs` renews the README's pictures. Exits non-zero
# and names the demo when a demo fails or writes no picture.
# Usage: scripts/run_demo.sh [output-folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/output}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)"
exec "$root/scripts/run_demos.sh" "$root/build/octave" "$out"
