#!/bin/bash
# The Windows command line must bring back exactly what the Linux one does:
# the same files under the same names with the same bytes. Runs both on a
# disk image, once with the image's path and once through a drive letter that
# wine maps to the image, with and without --only and --sort, and compares
# the output folders and the two runs' --report files.
#
#   scripts/windows-cli-compare.sh LINUX_CLI WINDOWS_CLI IMAGE...
#
# WINEPREFIX must name a prefix of the caller's (it is made when missing).
set -eu

if [ $# -lt 3 ]; then
    echo "usage: $0 LINUX_CLI WINDOWS_CLI IMAGE..." >&2
    exit 2
fi
linux_cli=$1
windows_cli=$2
shift 2
: "${WINEPREFIX:?set WINEPREFIX to a prefix of your own}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -d "$WINEPREFIX/dosdevices" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi

work=$(mktemp -d /tmp/orvella-compare.XXXXXX)
letter_link="$WINEPREFIX/dosdevices/r::"
cleanup() {
    rm -f "$letter_link"
    rm -rf "$work"
}
trap cleanup EXIT

# Wine sees the Linux root as Z:, so a Linux path becomes Z:\... for the
# Windows program.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# What must differ between the two reports: the command line and the
# source's name, which name the same things by each system's paths.
normalised_report() {
    sed -e 's|<command_line>.*</command_line>|<command_line/>|' \
        -e 's|<image_filename>.*</image_filename>|<image_filename/>|' "$1"
}

failures=0
compare_run() {
    local label=$1 image=$2 source=$3
    shift 3
    local expected=$work/linux actual=$work/windows
    local expected_report=$work/linux.xml actual_report=$work/windows.xml
    rm -rf "$expected" "$actual" "$expected_report" "$actual_report"
    "$linux_cli" --quiet --report="$expected_report" "$@" "$image" "$expected" >/dev/null
    wine "$windows_cli" --quiet --report="$(windows_path "$actual_report")" "$@" "$source" \
        "$(windows_path "$actual")" >/dev/null
    local count
    count=$(find "$expected" -type f -name '*.jpg' | wc -l)
    if ! diff -r "$expected" "$actual" >"$work/diff" 2>&1; then
        echo "DIFFERENT: $label $*" >&2
        head -20 "$work/diff" >&2
        failures=$((failures + 1))
    elif [ ! -s "$expected_report" ] ||
        ! diff <(normalised_report "$expected_report") <(normalised_report "$actual_report") >"$work/diff" 2>&1; then
        echo "DIFFERENT REPORTS: $label $*" >&2
        head -20 "$work/diff" >&2
        failures=$((failures + 1))
    else
        echo "same: $label $* ($count pictures, and the reports)"
    fi
}

for image in "$@"; do
    image=$(realpath "$image")
    name=$(basename "$image")
    # Wine learns its drive letters when its server starts.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    ln -sfn "$image" "$letter_link"
    for options in "" "--only=camera" "--only=software" "--sort=day" "--sort=year --only=camera" "--deep" \
                   "--deep --sort=month" "--kinds=jpeg,raw,heic"; do
        # shellcheck disable=SC2086
        compare_run "$name by path" "$image" "$(windows_path "$image")" $options
        # shellcheck disable=SC2086
        compare_run "$name as R:" "$image" "R:" $options
    done
done

if [ "$failures" -ne 0 ]; then
    echo "windows-cli-compare: $failures runs differed" >&2
    exit 1
fi
