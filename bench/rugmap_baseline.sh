#!/bin/sh
# Times rugmap from Octave against the plug-in built in BUILD_DIR/octave.
# Usage: bench/rugmap_baseline.sh [BUILD_DIR] [RUNS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
runs=${2:-3}
octave-cli --no-gui --norc --quiet --no-history --eval \
  "addpath('$build/octave'); addpath('$here'); rugmap_baseline($runs);" 2>&1 |
  grep -v 'ignoring const execution_exception'
