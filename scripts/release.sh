#!/bin/bash
# Makes a release from one version number, run by `make release`:
#
#   scripts/release.sh VERSION [UPDATE_KEY UPDATE_PUBKEY [UPDATE_URL]]
#
#   VERSION        four numbers joined by dots (1.5.0.17), not lower than the
#                  version in CMakeLists.txt; written into its project(VERSION)
#   UPDATE_KEY     the maintainer's minisign secret key; with it the release
#                  also holds the signed update and a signed SHA256SUMS
#   UPDATE_PUBKEY  the matching minisign.pub, built into the Windows program
#   UPDATE_URL     the update server's base address (default: the build's)
#
# Checks every input before it changes anything; then builds and tests the
# Linux program, builds the Debian package, the Windows program, its setup
# and its zip, and writes them into release/VERSION/ (see
# scripts/release-assemble.sh). A refused input writes nothing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# shellcheck source=scripts/release-inputs.sh
. scripts/release-inputs.sh

version=${1:-}
key=${2:-}
pubkey=${3:-}
url=${4:-}

current=$(sed -n -E 's/^project.Orvella VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
check_release_version "$version" "$current" || exit 2
check_release_keys "$key" "$pubkey" || exit 2
if [ -e "release/$version" ]; then
    echo "release: release/$version exists already; a published release is never made again" >&2
    exit 2
fi

if [ "$version" != "$current" ]; then
    sed -i -E "s/^(project\\(Orvella VERSION )[0-9.]+/\\1$version/" CMakeLists.txt
    echo "release: CMakeLists.txt now says $version (commit it with the release)"
fi

# The Windows program checks for updates with the maintainer's key; without
# a key it is built without the check.
windowsArgs=()
if [ -n "$pubkey" ]; then
    windowsArgs+=("-DORVELLA_UPDATE_PUBKEY=$(sed -n 2p "$pubkey")")
    [ -n "$url" ] && windowsArgs+=("-DORVELLA_UPDATE_URL=$url")
else
    windowsArgs+=("-DORVELLA_UPDATE_PUBKEY=")
fi

make build
(cd build && ctest --output-on-failure -j "$(nproc)")
make package
make windows-package CMAKE_ARGS="${CMAKE_ARGS:-} ${windowsArgs[*]}"
scripts/windows-setup-check.sh build-windows

if [ -z "$url" ]; then
    url=$(sed -n 's/^ORVELLA_UPDATE_URL:STRING=//p' build-windows/CMakeCache.txt)
fi
keys=()
[ -n "$key" ] && keys=(-s "$key" -p "$pubkey")
scripts/release-assemble.sh "${keys[@]}" "$version" "release/$version" "$url" "build/orvella_${version}_amd64.deb" \
    "build-windows/Orvella-$version-setup.exe" "build-windows/Orvella-$version-portable.zip" \
    build-windows/orvella.exe build-windows/orvella-cli.exe
