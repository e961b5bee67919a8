#!/bin/sh
# Builds a small camera card as a FAT16 image file, without root and without
# mounting anything: mkfs.fat makes the file system, mtools fills it.
#
#   scripts/make-card-image.sh OUT.img
#
# Every picture of tests/data/card goes into DCIM/100CAMERA as IMG_nnnn.JPG,
# in name order, next to a print-order file under MISC (a card's usual
# non-picture file). Then every third picture is deleted with mdel: the file
# system forgets it, but its bytes stay on the card, as after a deletion in
# the camera. A list of what went where is written beside the image as
# OUT.img.txt, one line per picture: card name, source file, kept|deleted.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 OUT.img" >&2
    exit 2
fi
out=$1
here=$(cd "$(dirname "$0")/.." && pwd)
pictures=$here/tests/data/card

for tool in mkfs.fat mcopy mmd mdel mdir; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ] && [ ! -x "/sbin/$tool" ]; then
        echo "$0: $tool is missing (run scripts/setup.sh)" >&2
        exit 1
    fi
done
# mkfs.fat lives in sbin, which an ordinary user's PATH may lack.
PATH=$PATH:/usr/sbin:/sbin
# mtools refuses images whose geometry it finds odd; ours is a plain file.
MTOOLS_SKIP_CHECK=1
export MTOOLS_SKIP_CHECK

mkdir -p "$(dirname "$out")"
tmp=$out.tmp.$$
trap 'rm -f "$tmp" "$tmp.txt"' EXIT INT TERM

# 64 MiB, FAT16 with 2 KiB clusters, as a camera formats a card of that size.
# --invariant keeps the volume id and times fixed, so the same pictures give
# the same card.
rm -f "$tmp"
dd if=/dev/zero of="$tmp" bs=1048576 count=64 status=none
mkfs.fat -F 16 -s 4 -n CAMERA --invariant "$tmp" >/dev/null

mmd -i "$tmp" ::DCIM ::DCIM/100CAMERA ::MISC
printf '[HDR]\r\nGEN REV = 01.00\r\nGEN CRT = "ORVELLA SAMPLE CARD"\r\n' >"$tmp.misc"
mcopy -i "$tmp" "$tmp.misc" ::MISC/AUTPRINT.MRK
rm -f "$tmp.misc"

: >"$tmp.txt"
n=0
for src in "$pictures"/*.jpg; do
    [ -f "$src" ] || continue
    n=$((n + 1))
    name=$(printf 'IMG_%04d.JPG' "$n")
    mcopy -i "$tmp" "$src" "::DCIM/100CAMERA/$name"
    printf '%s %s\n' "$name" "$(basename "$src")" >>"$tmp.txt"
done
if [ "$n" -lt 3 ]; then
    echo "$0: found only $n pictures in $pictures" >&2
    exit 1
fi

# Deleting after all copies leaves the deleted pictures' clusters untouched,
# just free in the allocation table.
i=0
: >"$tmp.list"
while read -r name src; do
    i=$((i + 1))
    if [ $((i % 3)) -eq 2 ]; then
        mdel -i "$tmp" "::DCIM/100CAMERA/$name"
        echo "$name $src deleted" >>"$tmp.list"
    else
        echo "$name $src kept" >>"$tmp.list"
    fi
done <"$tmp.txt"
mv "$tmp.list" "$tmp.txt"

mv "$tmp.txt" "$out.txt"
mv "$tmp" "$out"
trap - EXIT INT TERM
