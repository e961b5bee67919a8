#!/bin/bash
# Runs the cross-built unit tests under wine, in a wine prefix of their own
# below the build folder, and stops that prefix's wine server however the run
# ends.
#   scripts/windows-tests.sh [BUILD_FOLDER [ctest arguments...]]
# BUILD_FOLDER defaults to build-windows; the arguments go to ctest.
# Tests that make wine drives for the others carry the ctest label
# "wine-drive"; they run first, since wine learns its drive letters when its
# server starts. Without a display the run gets an X server of its own (the
# window's tests need one).
set -eu

if [ -z "${DISPLAY:-}" ] && [ -z "${ORVELLA_UNDER_XVFB:-}" ] && command -v xvfb-run >/dev/null; then
    export ORVELLA_UNDER_XVFB=1
    exec xvfb-run -a "$0" "$@"
fi

build=${1:-build-windows}
[ $# -gt 0 ] && shift
if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "windows-tests: $build holds no test build; run 'make windows' first" >&2
    exit 1
fi
build=$(cd "$build" && pwd)

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no questions about Mono or Gecko
export WINEARCH=win64

stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT

if [ ! -d "$WINEPREFIX/dosdevices" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w  # the prefix is complete once its first server has ended
fi

cd "$build"
# Wine learns its drive letters when its server starts: the tests' drives
# are mapped before that.
ctest -L '^wine-drive$' --output-on-failure >/dev/null
# One server for the whole run. Its services are started once here, with
# their output away from ctest's pipes, which ctest would otherwise wait on.
# The drive tests' server lingers for a few seconds after them, and a second
# persistent server cannot start while it does: it is waited for first.
wineserver -w
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

ctest --output-on-failure -j2 "$@"
