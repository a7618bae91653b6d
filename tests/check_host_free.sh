#!/bin/sh
# A kernel library must not refer to the host interface (Interf..., Matrix...)
# nor to the MX/MEX API (mx..., mex...); the gateways' library of the same
# folder must, or the check would be looking at the wrong symbols.
# Usage: check_host_free.sh KERNEL_LIBRARY GATEWAY_LIBRARY
set -eu
for library in "$1" "$2"; do
  nm "$library" >/dev/null || exit 1
done
pattern='(^|[^A-Za-z0-9_])(Interf|Matrix|mex|mx)[A-Z][A-Za-z0-9_]*'
host_symbols() { nm -u -C "$1" | grep -Eo "$pattern" | sed 's/^[^A-Za-z]//' | sort -u; }

found=$(host_symbols "$1")
if [ -n "$found" ]; then
  echo "$1 refers to the host interface:" >&2
  echo "$found" >&2
  exit 1
fi
if [ -z "$(host_symbols "$2")" ]; then
  echo "no host symbol found in $2: the check is not seeing the gateways" >&2
  exit 1
fi
echo "$1: no host symbol; $2: $(host_symbols "$2" | wc -l) host symbols"
