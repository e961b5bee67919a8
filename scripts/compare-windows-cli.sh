#!/bin/bash
# Runs the Linux and the Windows orvella-cli on the same image, the Windows
# one under wine both by the image's path and by a drive letter whose device
# is the image, with every --only and --sort, and compares the reports
# (without the CR that ends a Windows line) and the recovered folders byte
# for byte. Exit status 0 when everything is the same.
#   scripts/compare-windows-cli.sh LINUX_CLI WINDOWS_CLI IMAGE WORK_FOLDER
# WORK_FOLDER is emptied; the wine prefix lives in it and its server is
# stopped on exit.
set -eu

if [ $# -ne 4 ]; then
    echo "usage: $0 LINUX_CLI WINDOWS_CLI IMAGE WORK_FOLDER" >&2
    exit 2
fi
linux_cli=$(realpath "$1")
windows_cli=$(realpath "$2")
image=$(realpath "$3")
work=$4

rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
wineboot -i >/dev/null 2>&1
wineserver -w
# The letter's device is the image, as a card reader's drive is its card.
ln -sfn "$image" "$WINEPREFIX/dosdevices/x::"
wineserver -p
wine cmd /c exit </dev/null >/dev/null 2>&1

cd "$work"
differences=0
run=0
for options in "" "--only=camera" "--only=software" "--only=camera,software" \
               "--sort=day" "--sort=month" "--sort=year" "--only=camera --sort=month" "--only=software --sort=day"; do
    run=$((run + 1))
    # shellcheck disable=SC2086  # the options are words
    "$linux_cli" --quiet $options "$image" "linux/$run" >"linux.$run.txt" 2>&1 && status=0 || status=$?
    echo "exit status $status" >>"linux.$run.txt"
    for how in path letter; do
        source=$image
        [ "$how" = letter ] && source=X:
        # shellcheck disable=SC2086
        wine "$windows_cli" --quiet $options "$source" "$how/$run" >"$how.$run.raw" 2>&1 </dev/null && status=0 || status=$?
        tr -d '\r' <"$how.$run.raw" >"$how.$run.txt"
        echo "exit status $status" >>"$how.$run.txt"
        if ! cmp -s "linux.$run.txt" "$how.$run.txt"; then
            echo "report differs by $how with '$options':"
            diff "linux.$run.txt" "$how.$run.txt" || true
            differences=1
        fi
    done
    echo "$options: $(tail -2 "linux.$run.txt" | head -1)"
done
for how in path letter; do
    if diff -r linux "$how" >"diff-$how.txt"; then
        echo "folders by $how: the same ($(find linux -type f | wc -l) files)"
    else
        echo "folders by $how differ:"
        cat "diff-$how.txt"
        differences=1
    fi
done
exit $differences
