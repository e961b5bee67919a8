#!/bin/bash
# make release refuses bad input before it builds or writes anything: a
# version that is not four numbers or is lower than the current one, a key
# without its public key, a key that does not match it, a release that
# exists already; and a release without a key holds the packages and their
# checksums and says that it is unsigned. Runs the release script in a copy of the tree's top, so a
# refusal that fails cannot build or rewrite the real tree.
#
#   tests/packaging/release-refusals-test.sh SOURCE_DIR
set -euo pipefail

source=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/orvella-release-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

top="$work/tree"
mkdir -p "$top/scripts"
cp "$source/CMakeLists.txt" "$top/"
cp "$source/scripts/release.sh" "$source/scripts/release-inputs.sh" "$source/scripts/release-assemble.sh" "$top/scripts/"
current=$(sed -n -E 's/^project.Orvella VERSION ([0-9.]+).*/\1/p' "$top/CMakeLists.txt")
IFS=. read -r a b c d <<< "$current"
higher="$a.$b.$c.$((d + 1))"
if [ "$d" -gt 0 ]; then lower="$a.$b.$c.$((d - 1))"; else lower="0.0.0.0"; fi

# Throwaway key pairs, made here and gone with the test.
minisign -G -f -W -p "$work/a.pub" -s "$work/a.sec" >/dev/null
minisign -G -f -W -p "$work/b.pub" -s "$work/b.sec" >/dev/null
mkdir -p "$top/release/$current"

failures=0
# refused MESSAGE ARGS...: the script exits non-zero, names the fault, and
# leaves the tree's version and release/ as they were.
refused() {
    local message=$1
    shift
    local status=0
    "$top/scripts/release.sh" "$@" >"$work/out" 2>&1 || status=$?
    local what="release $*"
    if [ "$status" -eq 0 ]; then
        echo "FAILED: $what was not refused" >&2; failures=$((failures + 1))
    elif ! grep -q -- "$message" "$work/out"; then
        echo "FAILED: $what said: $(cat "$work/out")" >&2; failures=$((failures + 1))
    elif ! cmp -s "$source/CMakeLists.txt" "$top/CMakeLists.txt"; then
        echo "FAILED: $what changed CMakeLists.txt" >&2; failures=$((failures + 1))
    elif [ "$(ls -A "$top/release")" != "$current" ] || [ -n "$(ls -A "$top/release/$current")" ]; then
        echo "FAILED: $what wrote into release/: $(ls -A "$top/release")" >&2; failures=$((failures + 1))
    else
        echo "ok: $what: $(head -n 1 "$work/out")"
    fi
}

refused "four numbers" ""
refused "four numbers" "${current%.*}"
refused "four numbers" "$current.1"
refused "four numbers" "$a.$b.$c.x"
refused "four numbers" " $higher"
refused "past 65535" "$a.$b.$c.65536"
refused "lower than the current version $current" "$lower"
refused "lower than the current version $current" "0.9.99.99"
refused "go together" "$higher" "$work/a.sec"
refused "go together" "$higher" "" "$work/a.pub"
refused "no such key file" "$higher" "$work/none.sec" "$work/a.pub"
refused "does not match" "$higher" "$work/a.sec" "$work/b.pub"
refused "exists already" "$current"

# Without a key the packages and their checksums are made, and the release
# says what it lacks. (With a key, the update tests install its update.)
mkdir "$work/built"
for name in orvella.deb setup.exe portable.zip orvella.exe; do echo "$name" > "$work/built/$name"; done
unsigned="$work/unsigned/$higher"
"$top/scripts/release-assemble.sh" "$higher" "$unsigned" https://updates.example.org/ "$work/built/orvella.deb" \
    "$work/built/setup.exe" "$work/built/portable.zip" "$work/built/orvella.exe" >"$work/out"
if ! grep -q UNSIGNED "$work/out"; then
    echo "FAILED: an unsigned release does not say so: $(cat "$work/out")" >&2; failures=$((failures + 1))
elif ! (cd "$unsigned" && sha256sum --quiet -c SHA256SUMS) || [ "$(wc -l < "$unsigned/SHA256SUMS")" -ne 3 ]; then
    echo "FAILED: the unsigned release's SHA256SUMS" >&2; failures=$((failures + 1))
elif [ "$(ls "$unsigned" | tr '\n' ' ')" != "SHA256SUMS orvella.deb portable.zip setup.exe " ]; then
    echo "FAILED: the unsigned release holds: $(ls "$unsigned")" >&2; failures=$((failures + 1))
else
    echo "ok: an unsigned release: $(cat "$work/out")"
fi

[ "$failures" -eq 0 ] || { echo "$failures checks failed" >&2; exit 1; }
