#!/bin/sh
# A plug-in must export mexFunction and mexVersion and nothing else.
set -eu
exported=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$exported" != "mexFunction mexVersion " ]; then
  echo "unexpected exports of $1: $exported" >&2
  exit 1
fi
echo "$1 exports: $exported"
