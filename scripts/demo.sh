#!/bin/bash
# The demo of `make demo`: builds a sample camera card (some of its pictures
# deleted), lets orvella-cli recover the pictures from the raw card image, and
# shows what came back. It is also an end-to-end check: every picture that was
# put on the card must come back byte for byte, and nothing else may, or the
# script fails.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

cli=${ORVELLA_CLI:-build/orvella-cli}
card=build/demo/card.img
out=build/demo/Recovered
pictures=tests/data/card

if [ ! -x "$cli" ]; then
    echo "demo: $cli is not built yet; run 'make build' (or 'make demo') first." >&2
    exit 1
fi

# The card is rebuilt when it or its list is missing, or when a sample
# picture or the card script is newer than it.
rebuild=no
if [ ! -f "$card" ] || [ ! -f "$card.txt" ]; then
    rebuild=yes
else
    for src in "$pictures"/*.jpg scripts/make-card-image.sh; do
        [ "$src" -nt "$card" ] && rebuild=yes
    done
fi
if [ "$rebuild" = yes ]; then
    echo "Building the sample card $card ..."
    scripts/make-card-image.sh "$card"
fi

placed=$(wc -l <"$card.txt")
deleted=$(grep -c ' deleted$' "$card.txt" || true)
echo "The card holds $placed pictures; $deleted of them were deleted, the file system no longer lists them."
echo

rm -rf "$out"
echo "\$ $cli $card $out"
status=0
"$cli" "$card" "$out" || status=$?
echo
if [ "$status" -ne 0 ]; then
    echo "demo: orvella-cli ended with exit status $status" >&2
    exit 1
fi

found=0
if [ -d "$out" ]; then
    found=$(find "$out" -maxdepth 1 -type f -name '*.jpg' | wc -l)
fi
echo "Recovered $found pictures:"
if [ "$found" -gt 0 ]; then
    # Numbered files, listed in number order with their sizes.
    find "$out" -maxdepth 1 -type f -name '*.jpg' -printf '%f %s\n' | sort -n |
        while read -r f size; do
            printf '  %-8s %8s bytes\n' "$f" "$size"
        done
fi
echo

# Every picture put on the card must be among the recovered files, byte for byte.
missing=0
back_deleted=0
while read -r name src state; do
    match=""
    for got in "$out"/*.jpg; do
        [ -f "$got" ] || continue
        if cmp -s "$pictures/$src" "$got"; then
            match=$got
            break
        fi
    done
    if [ -z "$match" ]; then
        echo "MISSING: $name ($src, $state on the card) was not recovered byte for byte" >&2
        missing=$((missing + 1))
    elif [ "$state" = deleted ]; then
        back_deleted=$((back_deleted + 1))
    fi
done <"$card.txt"

if [ "$missing" -ne 0 ]; then
    echo "demo: FAILED: $missing of $placed pictures did not come back" >&2
    exit 1
fi
if [ "$found" -ne "$placed" ]; then
    echo "demo: FAILED: $placed pictures were put on the card but $found files were recovered" >&2
    exit 1
fi

echo "Your pictures are in $out: all $found came back byte for byte," \
     "and $back_deleted of them had been deleted from the card."
