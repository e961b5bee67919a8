#!/bin/sh
# Starts the Windows window under wine on an X display, waits for it, takes a
# picture of it and checks that it has the designed client size (719 x 458).
#
#   scripts/windows-window-shot.sh DISPLAY PICTURE.png [PROGRAM.exe [ARGUMENTS...]]
#
# PROGRAM defaults to build-windows/orvella.exe; build-windows/orvella-screenshots.exe
# LANGUAGE TAB shows another language or page. wine runs in $WINEPREFIX (default: a
# prefix of this script's own under /tmp); the program is stopped afterwards,
# the prefix's wine server is left to its owner.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 DISPLAY PICTURE.png [PROGRAM.exe [ARGUMENTS...]]" >&2
    exit 2
fi
display=$1
picture=$2
shift 2
program=${1:-build-windows/orvella.exe}
[ $# -gt 0 ] && shift
expected=719x458

export DISPLAY="$display"
export WINEPREFIX="${WINEPREFIX:-/tmp/orvella-window-shot-$(id -u)}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# wine carries no "Arial Unicode MS", the window's typeface, and links no
# fallback fonts as Windows does: a font of the system with Latin, Cyrillic
# and the CJK scripts stands in for it, so that every language's name shows.
unicodeFont="${ORVELLA_SHOT_UNICODE_FONT:-Noto Sans CJK JP}"
if [ -n "$unicodeFont" ] && fc-list : family | grep -qx "$unicodeFont"; then
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "Arial Unicode MS" /d "$unicodeFont" /f \
        >/dev/null 2>&1 || true
fi

if [ ! -f "$program" ]; then
    echo "$0: no program $program" >&2
    exit 1
fi

wine "$program" "$@" >/dev/null 2>&1 &
pid=$!
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
trap stop EXIT

# The window's X window carries its caption; the first start of a fresh
# prefix takes a while.
window=
for _ in $(seq 1 120); do
    window=$(xwininfo -display "$display" -root -tree 2>/dev/null |
             awk '/"Orvella": \(/ { print $1; exit }')
    [ -n "$window" ] && break
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "$0: $program ended before its window showed" >&2
        exit 1
    fi
    sleep 0.5
done
if [ -z "$window" ]; then
    echo "$0: no window of $program on $display" >&2
    exit 1
fi

# The drive list arrives from its worker a moment after the window shows.
sleep 3
# Taken from the screen, not from the window's own drawable, so that a list
# or tip that lies over the window shows as it is seen.
geometry=$(xwininfo -display "$display" -id "$window" |
           awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print w "x" h "+" x "+" y }')
import -display "$display" -window root -crop "$geometry" +repage "$picture"
size=$(identify -format '%wx%h' "$picture")
if [ "$size" != "$expected" ]; then
    echo "$0: the window is $size, not $expected" >&2
    exit 1
fi
echo "$picture: $size"
