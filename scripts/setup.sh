#!/usr/bin/env bash
# Installs what the build, the tests and the demos need on a Debian machine
# (Octave prints its PNG pictures through Ghostscript),
# or says exactly what is missing when it cannot install it.
# Usage: scripts/setup.sh [extra Debian packages...]
set -euo pipefail

packages=(cmake make g++ libgtest-dev libbenchmark-dev octave liboctave-dev ghostscript
          gnuplot-nox fonts-freefont-otf
          # the Python package, its command line, its Dask tiling and their tests
          python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest
          python3-hypothesis python3-dask python3-distributed python3-zarr python3-tifffile
          python3-pil python3-matplotlib python3-tqdm python3-venv python3-pip
          python3-setuptools python3-wheel
          "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null 2>&1 || {
    apt-get update >/dev/null && apt-get install -y --no-install-recommends "${missing[@]}"
  }
else
  echo "Cannot install them here (needs root and apt-get). Please run:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
