#!/usr/bin/env bash
# The Octave package as a user gets it: made from the tree, installed with
# pkg install into a throw-away package prefix and home, loaded in a fresh
# octave-cli and checked there (octave_package_checks.m: the index, help,
# lookfor, every test and every demo), its plug-ins' exports checked, then
# uninstalled. Nothing outside a temporary folder is touched.
# Given the CMake build's plug-in folder, the package's plug-ins must also
# give the bits of the CMake build's on the same calls.
# Usage: tests/octave_package_test.sh MEX_VERSION_PROGRAM [BUILD_OCTAVE_DIR]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 MEX_VERSION_PROGRAM [BUILD_OCTAVE_DIR]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mex_version=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
unset XDG_CONFIG_HOME XDG_DATA_HOME OCTAVE_HOME
mkdir -p "$HOME" "$work/run"
cd "$work/run"

tarball=$("$root/scripts/octave_package.sh" "$work/dist")
prefix=$work/packages
# pkg keeps its prefix and lists for one session only: every session sets
# them, and -local keeps a root user's install out of the system's folders.
setup="pkg ('prefix', '$prefix', '$prefix'); pkg ('local_list', '$work/local_list');
       pkg ('global_list', '$work/global_list');"
octave() {
  octave-cli --no-gui --norc --quiet --no-history --eval "$1" 2>&1 |
    { grep -v 'ignoring const execution_exception& while preparing to exit' || true; }
  return "${PIPESTATUS[0]}"
}

echo "== pkg install $(basename "$tarball")"
start=$SECONDS
octave "$setup pkg install -local '$tarball'"
echo "installed in $((SECONDS - start)) s"
installed=$prefix/$(basename "$tarball" .tar.gz)
[ -f "$installed/packinfo/DESCRIPTION" ] || { echo "nothing installed in $installed" >&2; exit 1; }

echo "== exports of the installed plug-ins"
plugins=$(awk '/^[A-Za-z]/ {print $1}' "$root/scripts/plugins.tsv")
for plugin in $plugins; do
  binary=$(ls "$installed"/*/"$plugin.mex" 2>/dev/null || true)
  [ -n "$binary" ] || { echo "the package did not install $plugin.mex" >&2; exit 1; }
  "$here/check_exports.sh" "$binary" "$mex_version"
done

echo "== in a fresh Octave: pkg load regularity, then the checks"
octave "$setup pkg load regularity; addpath ('$here');
        exit (! octave_package_checks ('$work/pictures'))"

if [ $# -eq 2 ]; then
  echo "== the same bits as the plug-ins in $2"
  octave "$setup pkg load regularity; addpath ('$here');
          results = octave_package_calls (); save ('-binary', '$work/package.bin', 'results')"
  octave "addpath ('$(cd "$2" && pwd)'); addpath ('$here');
          exit (! octave_package_calls ('$work/package.bin'))"
fi

echo "== pkg uninstall regularity"
octave "$setup pkg uninstall -local regularity;
        exit (! isempty (pkg ('list', 'regularity')))"
if [ -e "$installed" ]; then
  echo "pkg uninstall left $installed" >&2
  exit 1
fi
echo "package test passed in $SECONDS s"
