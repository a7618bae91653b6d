#!/bin/sh
# A plug-in must export mexFunction and mexVersion and nothing else, and
# mexVersion must give the version text.
set -eu
exported=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$exported" != "mexFunction mexVersion " ]; then
  echo "unexpected exports of $1: $exported" >&2
  exit 1
fi
echo "$1 exports: $exported"

# mexVersion answers with the interface's version text.
version=$(LD_LIBRARY_PATH="$(mkoctfile -p OCTLIBDIR 2>/dev/null)" python3 -c 'import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
lib.mexVersion.restype = ctypes.c_char_p
print(lib.mexVersion().decode())' "$1")
if [ "$version" != "MATLAB R14 native" ]; then
  echo "mexVersion of $1 says: $version" >&2
  exit 1
fi
echo "$1 mexVersion: $version"
