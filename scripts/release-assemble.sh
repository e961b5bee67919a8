#!/bin/bash
# Puts built files together into a release folder:
#
#   scripts/release-assemble.sh [-s UPDATE_KEY -p UPDATE_PUBKEY] \
#       VERSION OUTPUT URL DEB SETUP ZIP PROGRAM...
#
# OUTPUT receives the .deb, the setup and the zip, SHA256SUMS over them and,
# with a key, SHA256SUMS.minisig and update/: the update server's files for
# the Windows programs PROGRAM..., made and checked by tools/make-update for
# the base address URL. Without a key it says what it left out. Everything
# is made in a folder of its own and moved into OUTPUT at the end: a refused
# input or a failed step leaves no OUTPUT.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=scripts/release-inputs.sh
. "$root/scripts/release-inputs.sh"

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
key=""
pubkey=""
while getopts "s:p:" option; do
    case "$option" in
        s) key="$OPTARG" ;;
        p) pubkey="$OPTARG" ;;
        *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 7 ] || usage
version=$1 output=$2 url=$3 deb=$4 setup=$5 zip=$6
shift 6
programs=("$@")

check_release_version "$version" "$version" || exit 2
check_release_keys "$key" "$pubkey" || exit 2
[ -e "$output" ] && { echo "release: $output exists already" >&2; exit 2; }
for file in "$deb" "$setup" "$zip" "${programs[@]}"; do
    [ -f "$file" ] || { echo "release: $file was not built" >&2; exit 1; }
done

mkdir -p "$(dirname "$output")"
stage=$(mktemp -d "$(dirname "$output")/.release-$version.XXXXXX")
trap 'rm -rf "$stage"' EXIT

cp "$deb" "$setup" "$zip" "$stage/"
(cd "$stage" && sha256sum -- "$(basename "$deb")" "$(basename "$setup")" "$(basename "$zip")" > SHA256SUMS)

if [ -n "$key" ]; then
    mkdir "$stage/programs"
    cp "${programs[@]}" "$stage/programs/"
    "$root/tools/make-update" -s "$key" -p "$pubkey" "$version" "$url" "$stage/programs" "$stage/update"
    rm -rf "$stage/programs"
    minisign -S -s "$key" -m "$stage/SHA256SUMS" -t "orvella $version SHA256SUMS" >/dev/null
    minisign -V -q -p "$pubkey" -m "$stage/SHA256SUMS"
    signed="SHA256SUMS signed, update/ made for $url"
else
    signed="UNSIGNED: no UPDATE_KEY given, so SHA256SUMS is not signed and no update folder was made"
fi

chmod 755 "$stage"
mv "$stage" "$output"
trap - EXIT
echo "release $version in $output: $(basename "$deb"), $(basename "$setup"), $(basename "$zip"); $signed"
