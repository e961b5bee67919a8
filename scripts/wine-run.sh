#!/bin/bash
# Runs a Windows program under wine for the cross-built tests.
# Now and then wine itself gives up while starting a process (seen under load:
# a non-zero status within a few hundredths of a second, before the program
# printed a single byte). That is not the test's result, so such a start is
# tried once more. A program that printed anything keeps its status as it is:
# a failing or crashing test still fails.
set -u

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

run() {
    wine "$@" >"$out" 2>"$err"
}

run "$@"
status=$?
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
    echo "wine-run: wine ended with status $status before $1 printed anything; starting it once more" >&2
    run "$@"
    status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
