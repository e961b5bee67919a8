#!/bin/sh
# Gives the wine prefix a drive for the Windows tests: LETTER: is a folder
# (so the system lists the drive) and its raw device LETTER:: is an image
# file, as a memory card is both a file system and a device. The tests write
# the image themselves; the link may come first.
#   MapTestDrive.sh LETTER FOLDER IMAGE
set -eu
letter=$(echo "$1" | tr 'A-Z' 'a-z')  # wine looks for the lower-case name
folder=$2
image=$3
prefix=${WINEPREFIX:-$HOME/.wine}
if [ ! -d "$prefix/dosdevices" ]; then
    echo "MapTestDrive: $prefix/dosdevices does not exist; start wine once in this prefix first" >&2
    exit 1
fi
mkdir -p "$folder"
ln -sfn "$folder" "$prefix/dosdevices/$letter:"
ln -sfn "$image" "$prefix/dosdevices/$letter::"
