#!/usr/bin/env bash
# Assembles the Octave package BUILD_DIR/regularity-<version>.tar.gz from the
# tree: the skeleton of octave/package/, src/ with the source folders of every
# plug-in in scripts/plugins.tsv, interface/ and the two tables (the Makefile
# builds from them), inst/ with every .m file of octave/. The version is the
# one line of VERSION. Prints the tarball's path.
# Usage: scripts/octave_package.sh BUILD_DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
version=$(tr -d ' \t\r\n' < "$root/VERSION")
name=regularity-$version
# The date of the last commit, so that the same tree gives the same package.
date=$(git -C "$root" log -1 --format=%cs 2>/dev/null || true)
[ -n "$date" ] || date=$(date -u +%Y-%m-%d)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
package=$work/$name
mkdir -p "$package/src" "$package/inst"

skeleton=$root/octave/package
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$date/" "$skeleton/DESCRIPTION.in" \
  > "$package/DESCRIPTION"
cp "$skeleton/COPYING" "$skeleton/NEWS" "$skeleton/INDEX" "$skeleton/post_install.m" "$package/"
cp "$skeleton/Makefile" "$package/src/"

cp "$root/scripts/plugins.tsv" "$root/scripts/flags.txt" "$package/src/"
folders=$(awk '/^[A-Za-z]/ {print $2}' "$root/scripts/plugins.tsv" | sort -u)
for folder in interface $folders; do
  mkdir -p "$package/src/$folder"
  cp "$root/$folder"/*.cpp "$root/$folder"/*.h "$package/src/$folder/"
done
cp "$root/interface/exports.map" "$package/src/interface/"

cp "$root"/octave/*.m "$package/inst/"

tarball=$out/$name.tar.gz
tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="$date 00:00Z" -cf - "$name" | gzip -n > "$tarball"
echo "$tarball"
