#!/bin/sh
# Gives wine a drive letter for a card image, as a card reader gives Windows
# one: "x:" (the drive's root, a folder) makes wine list the drive, "x::" (the
# device) opens the image as the raw volume \\.\X:.
#
#   map-drive.sh map LETTER IMAGE CARD_FOLDER   builds IMAGE from the card's
#                                               pictures and maps LETTER to it
#   map-drive.sh unmap LETTER IMAGE             takes the letter away again
#
# Works on the prefix in $WINEPREFIX (wine's default without it).
set -eu
action=$1
letter=$(echo "$2" | tr 'A-Z' 'a-z' | cut -c1)
image=$3
devices="${WINEPREFIX:-$HOME/.wine}/dosdevices"

case "$action" in
map)
    cards=$4
    mkdir -p "$devices" "$image.root"
    : > "$image"
    # The pictures with runs of zeros between them, in whole sectors.
    for picture in "$cards"/*.jpg; do
        cat "$picture" >> "$image"
        head -c 1536 /dev/zero >> "$image"
    done
    size=$(wc -c < "$image")
    head -c $(( (512 - size % 512) % 512 )) /dev/zero >> "$image"
    ln -sfn "$image.root" "$devices/$letter:"
    ln -sfn "$image" "$devices/$letter::"
    ;;
unmap)
    rm -f "$devices/$letter:" "$devices/$letter::"
    rm -rf "$image.root"
    rm -f "$image"
    ;;
*)
    echo "usage: $0 map|unmap LETTER IMAGE [CARD_FOLDER]" >&2
    exit 2
    ;;
esac
