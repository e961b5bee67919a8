#!/bin/sh
# Rebuilds the PE fixtures of this folder with the mingw-w64 binutils (Debian
# packages binutils-mingw-w64-x86-64 and binutils-mingw-w64-i686) and the
# host's C preprocessor:
#   full64.exe      PE32+ with the version resource of full.rc
#   full32.exe      PE32 with the same resource
#   noresource.exe  PE32+ without any resource
set -eu
cd "$(dirname "$0")"
tools=x86_64-w64-mingw32
tools32=i686-w64-mingw32
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

$tools-windres --preprocessor=cpp --target=pe-x86-64 full.rc -O coff -o "$work/full64.o"
$tools-windres --preprocessor=cpp --target=pe-i386 full.rc -O coff -o "$work/full32.o"
$tools-as /dev/null -o "$work/empty.o"

# No code runs from these files; the entry point is only there to satisfy ld.
$tools-ld --no-insert-timestamp --entry=0 -o full64.exe "$work/full64.o"
$tools32-ld --no-insert-timestamp --entry=0 -o full32.exe "$work/full32.o"
$tools-ld --no-insert-timestamp --entry=0 -o noresource.exe "$work/empty.o"
chmod 644 full64.exe full32.exe noresource.exe
