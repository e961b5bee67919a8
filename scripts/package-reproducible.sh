#!/bin/bash
# Shows that the Debian package is reproducible: builds it twice from
# scratch, in two folders with different names, and compares the two .deb
# files byte for byte; also looks for the tree's path in the binaries.
#
#   scripts/package-reproducible.sh      (run by make package-reproducible)
#
# Both builds take their times from the last commit (SOURCE_DATE_EPOCH).
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
version=$(sed -n -E 's/^project.Orvella VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
deb=orvella_${version}_amd64.deb
first=build-reproducible/one
second=build-reproducible/second-build

rm -rf build-reproducible
mkdir -p build-reproducible
for folder in "$first" "$second"; do
    make --no-print-directory package PKGBUILD="$folder" BUILD="$folder/out" >"$folder.log" 2>&1 ||
        { tail -n 30 "$folder.log" >&2; echo "package-reproducible: the build in $folder failed" >&2; exit 1; }
done

status=0
if cmp -s "$first/$deb" "$second/$deb"; then
    echo "package-reproducible: $deb is the same in both builds ($(sha256sum < "$first/$deb" | cut -c1-16)…)"
else
    echo "package-reproducible: the two builds of $deb differ:" >&2
    for folder in "$first" "$second"; do
        mkdir -p "$folder/unpacked"
        dpkg-deb -R "$folder/$deb" "$folder/unpacked"
    done
    diff -r "$first/unpacked" "$second/unpacked" >&2 || true
    status=1
fi

mkdir -p "$first/unpacked"
dpkg-deb -x "$first/$deb" "$first/unpacked"
if grep -r -l -a -F "$top" "$first/unpacked"; then
    echo "package-reproducible: the files above name the build tree $top" >&2
    status=1
fi
rm -rf "$first/unpacked" "$second/unpacked"
exit "$status"
