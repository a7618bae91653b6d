#!/bin/sh
# A plug-in must export mexFunction and mexVersion and nothing else, and
# mexVersion must give the version text.
# Usage: check_exports.sh PLUGIN.mex MEX_VERSION_PROGRAM
set -eu
exported=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$exported" != "mexFunction mexVersion " ]; then
  echo "unexpected exports of $1: $exported" >&2
  exit 1
fi
echo "$1 exports: $exported"

# mexVersion answers with the interface's version text.
version=$(LD_LIBRARY_PATH="$(mkoctfile -p OCTLIBDIR 2>/dev/null)" "$2" "$1")
if [ "$version" != "MATLAB R14 native" ]; then
  echo "mexVersion of $1 says: $version" >&2
  exit 1
fi
echo "$1 mexVersion: $version"
