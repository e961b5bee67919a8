#!/bin/bash
# Fetches the source of one of Debian's packages into a cache folder, for the
# Windows cross-build: Debian has no mingw-w64 build of libsodium, libxml2 or
# libjpeg-turbo, so the build compiles them from this source with the cross
# compiler (cmake/*FromSource.cmake). It is the source Debian ships, with
# Debian's patches applied.
#
#   scripts/fetch-debian-source.sh PACKAGE CACHE_FOLDER
#
# PACKAGE is the source package's name (libsodium, libxml2, libjpeg-turbo).
# Prints the folder of the unpacked source. Fetches nothing when the cache
# already holds it. Needs root the first time on a machine without a deb-src
# entry for Debian's main archive: it adds one.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 PACKAGE CACHE_FOLDER" >&2; exit 2; }
package="$1"
cache="$2"
case "$package" in
    *[!a-z0-9.+-]* | "" | -*) echo "fetch-debian-source: not a package name: $package" >&2; exit 2 ;;
esac

# apt-get source unpacks into PACKAGE-VERSION with Debian's folder inside.
existing() {
    [ -d "$cache" ] || return 0
    find "$cache" -mindepth 2 -maxdepth 2 -name debian -type d -path "$cache/$package-[0-9]*" -printf '%h\n' -quit
}

found="$(existing)"
if [ -n "$found" ]; then
    echo "$found"
    exit 0
fi

# apt-get source needs a deb-src line; the stock machine has only deb lines.
sourceList=/etc/apt/sources.list.d/orvella-src.sources
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "fetch-debian-source: no deb-src entry, and only root can add one; or unpack" \
             "Debian's $package source into $cache yourself" >&2
        exit 1
    fi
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
(cd "$cache" && apt-get source -qq "$package" >&2) || {
    # A deb-src entry added just now by someone else may still need its index.
    apt-get update -qq >&2
    (cd "$cache" && apt-get source -qq "$package" >&2)
}
found="$(existing)"
[ -n "$found" ] || { echo "fetch-debian-source: no $package source in $cache" >&2; exit 1; }
echo "$found"
