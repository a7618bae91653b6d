#!/usr/bin/env bash
# The Python package side by side with the Octave plug-ins, an OpenCV
# pipeline and the plain levwalk loop, in rounds (bench/python_bench.py).
# Builds what it needs in the build folder first; OpenCV is Debian's
# python3-opencv, installed here if missing.
# Usage: bench/python_bench.sh [build-folder] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build}" && cd "${1:-$root/build}" && pwd)
rounds=${2:-5}

"$root/scripts/setup.sh" python3-opencv
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target python_kernels rugmap_mex levwalk_plain_loop >/dev/null
# Debian's numpy and OpenCV live with the system interpreter.
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python_bench.py" "$build" --rounds "$rounds"
