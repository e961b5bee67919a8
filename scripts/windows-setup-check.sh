#!/bin/bash
# The Windows setup under wine, as an administrator's script would use it:
# installed silently, the installed orvella-cli.exe asked for its version,
# the Start-menu entry and the uninstall entry looked at, then uninstalled
# silently, after which the folder, the entry and the shortcut must be gone.
#
#   scripts/windows-setup-check.sh [BUILD_DIR]     (default: build-windows)
#
# Needs BUILD_DIR/Orvella-<version>-setup.exe (make windows-package). Runs in
# a wine prefix of its own, which it stops and removes at the end.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-windows}" && pwd)"
version=$(sed -n -E 's/^project.Orvella VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
setup="$build/Orvella-$version-setup.exe"
[ -f "$setup" ] || { echo "windows-setup-check: $setup is missing (make windows-package)" >&2; exit 1; }

work="$(mktemp -d /tmp/orvella-setup-check.XXXXXX)"
export WINEPREFIX="$work/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {
    local what=$1
    shift
    if "$@" >/dev/null 2>&1; then
        echo "ok: $what"
    else
        echo "FAILED: $what" >&2
        failures=$((failures + 1))
    fi
}
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orvella'
value() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"; }

wineboot -i >/dev/null 2>&1
wineserver -w

folder="$WINEPREFIX/drive_c/Program Files/Orvella"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvella.lnk"

wine "$setup" /S
wineserver -w
check "the programs and the licence are in Program Files" \
    test -f "$folder/orvella.exe" -a -f "$folder/orvella-cli.exe" -a -f "$folder/LICENSE.txt" -a -f "$folder/uninstall.exe"
said=$(wine "$folder/orvella-cli.exe" --version 2>/dev/null | tr -d '\r')
check "orvella-cli.exe --version says $version (it said: $said)" test "$said" = "orvella-cli $version"
check "a Start-menu entry" test -f "$shortcut"
check "the uninstall entry's name" test "$(value DisplayName)" = Orvella
check "the uninstall entry's version" test "$(value DisplayVersion)" = "$version"
check "the uninstall entry's publisher" test -n "$(value Publisher)"
check "the uninstall entry's icon" test "$(value DisplayIcon)" = 'C:\Program Files\Orvella\orvella.exe,0'
size=$(value EstimatedSize)
check "the uninstall entry's size ($size KiB)" test "$((size))" -gt 100
check "the uninstall entry's silent command" test "$(value QuietUninstallString)" = '"C:\Program Files\Orvella\uninstall.exe" /S'

# The program writes its settings beside itself here; the uninstaller takes
# them with it.
printf '[main]\r\nLanguage=GERMAN\r\n' > "$folder/settings.ini"
wine "$folder/uninstall.exe" /S
# The uninstaller runs on from a copy of itself; wait for every process.
wineserver -w
check "the folder is gone" test ! -e "$folder"
check "the Start-menu entry is gone" test ! -e "$shortcut"
check "the uninstall entry is gone" test -z "$(value DisplayName)"

if [ "$failures" -ne 0 ]; then
    echo "windows-setup-check: $failures failed" >&2
    exit 1
fi
echo "windows-setup-check: all passed"
