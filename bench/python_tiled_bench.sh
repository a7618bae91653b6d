#!/usr/bin/env bash
# regularity.tiled on a Dask cluster of two one-thread worker processes:
#   speed   16384^2 image in 1024^2 chunks held by the workers, against one
#           in-memory regularity.rugmap call on all cores (rounds, medians);
#           --way direct adds the image read from a zarr store block by block
#   memory  a 6 GiB zarr store mapped into another by two workers of 1 GiB
#           each; every worker's peak memory (needs about 13 GB free in /tmp);
#           --way overlap|reread|direct|all: how the store is read
#   both    the two, one after the other
# Usage: bench/python_tiled_bench.sh [build-folder] [speed|memory|both] [options]
# Options (python_tiled_bench.py --help): --measure, --nres, --chunk, --side,
# --rounds, --memory-limit, --dir, --way, --reread, --keep.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
what=${2:-both}
shift $(($# < 2 ? $# : 2))
# Debian's numpy, dask, distributed and zarr live with the system interpreter.
export PYTHONPATH="$build/python${PYTHONPATH:+:$PYTHONPATH}"
exec /usr/bin/python3 "$root/bench/python_tiled_bench.py" "$what" "$@"
