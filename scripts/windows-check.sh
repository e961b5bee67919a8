#!/bin/bash
# The Windows build's check, run by `make windows-check` and by CI after the
# Linux tests: the cross-built unit tests under wine, the command line's
# output against the Linux build's, the native window on an X server of its
# own, an update installed by the real batch script, and the setup installed
# and removed silently.
#
# Everything runs in one private wine prefix under build-windows/, whose
# server is stopped on the way out.
set -eu

# The window's tests and pictures need an X server: one of the check's own
# when none is there (CI has no display).
if [ -z "${DISPLAY:-}" ] && [ -z "${ORVELLA_UNDER_XVFB:-}" ]; then
    export ORVELLA_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
build=${ORVELLA_WINDOWS_BUILD:-build-windows}
linux_build=${ORVELLA_BUILD:-build}

export WINEPREFIX=$top/$build/wineprefix
export WINEDEBUG=-all
# No Mono and no Gecko: the prefix is made without asking for them.
export WINEDLLOVERRIDES="mscoree,mshtml="

stop_wine() { wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT

step() { printf '\n== %s (%s)\n' "$1" "$(date +%T)"; }

step "unit tests under wine"
# Makes the prefix the later steps share.
scripts/windows-tests.sh "$build"

step "orvella-cli.exe against orvella-cli"
card=$linux_build/demo/card.img
[ -f "$card" ] || scripts/make-card-image.sh "$card"
scripts/windows-cli-compare.sh "$linux_build/orvella-cli" "$build/orvella-cli.exe" "$card"

step "the window"
shots=$build/screenshots
mkdir -p "$shots"
scripts/windows-window-shot.sh "$DISPLAY" "$shots/recover.png" "$build/orvella.exe"
scripts/windows-window-shot.sh "$DISPLAY" "$shots/settings-de.png" "$build/orvella-screenshots.exe" GERMAN 1
echo "pictures of the window: $shots"

step "an update installed by updater.bat"
scripts/windows-update-check.sh "$build"

step "the setup, installed and uninstalled silently"
scripts/windows-setup-check.sh "$build"

echo
echo "windows-check: all passed"
