#!/bin/bash
# Fetches Debian's libsodium source into a cache folder, for the Windows
# cross-build: Debian has no mingw-w64 libsodium, so the build compiles the
# library from this source with the cross compiler (cmake/SodiumFromSource.cmake).
# It is the source Debian ships, with Debian's patches applied.
#
#   scripts/fetch-sodium-source.sh CACHE_FOLDER
#
# Prints the folder of the unpacked source. Fetches nothing when the cache
# already holds it. Needs root the first time on a machine without a deb-src
# entry for Debian's main archive: it adds one.
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 CACHE_FOLDER" >&2; exit 2; }
cache="$1"

existing() {
    [ -d "$cache" ] || return 0
    find "$cache" -mindepth 2 -maxdepth 2 -name configure.ac -path '*/libsodium-*' -printf '%h\n' | head -n 1
}

found="$(existing)"
if [ -n "$found" ]; then
    echo "$found"
    exit 0
fi

# apt-get source needs a deb-src line; the stock machine has only deb lines.
sourceList=/etc/apt/sources.list.d/orvella-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    cat > "$sourceList" <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get update -qq >&2
fi
command -v dpkg-source >/dev/null || apt-get install -y -qq dpkg-dev >&2

mkdir -p "$cache"
# The fetch runs as root; apt's own download user may not write there.
(cd "$cache" && apt-get source -qq libsodium >&2) || {
    # A deb-src entry added just now by someone else may still need its index.
    apt-get update -qq >&2
    (cd "$cache" && apt-get source -qq libsodium >&2)
}
found="$(existing)"
[ -n "$found" ] || { echo "fetch-sodium-source: no libsodium source in $cache" >&2; exit 1; }
echo "$found"
