#!/bin/bash
# The Windows updater end to end under wine: a signed update, made with
# tools/make-update and a key made for this run only, served on 127.0.0.1,
# is fetched, proved and installed by the real updater.bat, which wine's
# command interpreter runs hidden once the program has ended; tampered
# updates and an older signed release served again are refused and leave the
# program folder as it was, and a server without an update list says so.
#
#   scripts/windows-update-check.sh [BUILD_DIR]     (default: build-windows)
#
# Needs the cross-built tests/update/orvella-update-trial.exe (built here when
# missing), wine, minisign and python3 (the loopback server). Runs in a wine
# prefix of its own, which it stops and removes at the end.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-windows}" && pwd)"
trial="$build/tests/update/orvella-update-trial.exe"
oldVersion=1.5.0.16
newVersion=1.5.0.17
olderVersion=1.5.0.10
notInstalled="The update could not be verified and was not installed."
noUpdate="No update available"

for tool in wine wineserver minisign python3; do
    command -v "$tool" >/dev/null || { echo "windows-update-check: $tool is not installed" >&2; exit 1; }
done
[ -f "$trial" ] || cmake --build "$build" --target orvella-update-trial

work="$(mktemp -d /tmp/orvella-update-check.XXXXXX)"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names files in the locale's character set; the program folder's name
# goes beyond ASCII.
export LC_ALL=C.UTF-8
serverPid=""
cleanup() {
    [ -n "$serverPid" ] && kill "$serverPid" 2>/dev/null
    wineserver -k 2>/dev/null || true
    [ -n "${ORVELLA_KEEP_UPDATE_CHECK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # check DESCRIPTION COMMAND...
    local what="$1"
    shift
    if "$@"; then
        echo "  ok: $what"
    else
        echo "  FAILED: $what"
        failures=$((failures + 1))
    fi
}
absent() { [ ! -e "$1" ]; }
noUpFiles() { ! compgen -G "$1/*.up" >/dev/null; }

# The loopback server, on a port of its own choosing.
served="$work/served"
mkdir -p "$served"
python3 -c '
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
with open(sys.argv[2], "w") as f: f.write(str(server.server_address[1]))
server.serve_forever()' "$served" "$work/port" &
serverPid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "windows-update-check: the loopback server did not start" >&2; exit 1; }
origin="http://127.0.0.1:$(cat "$work/port")/"

# A throwaway key pair, and a stranger's.
minisign -G -f -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null
minisign -G -f -W -p "$work/stranger.pub" -s "$work/stranger.sec" >/dev/null
publicKey="$(sed -n 2p "$work/key.pub")"

# The release: a new build of the program (the trial program with bytes
# after its image, which Windows ignores) that starts again after the
# installation, and a new version of a data file.
release="$work/release"
mkdir -p "$release"
cp "$trial" "$release/orvella-update-trial.exe"
printf '\nnew build %s\n' "$newVersion" >> "$release/orvella-update-trial.exe"
printf 'notes of %s\r\n' "$newVersion" > "$release/notes.txt"

# publish NAME [KEY [VERSION]]: the update, signed, at $origin/NAME/.
publish() {
    local key="${2:-$work/key.sec}"
    "$root/tools/make-update" -s "$key" -r orvella-update-trial.exe \
        "${3:-$newVersion}" "$origin$1/" "$release" "$served/$1" >/dev/null
}

# A program folder with a blank and letters beyond ASCII in its name,
# holding the old version.
program=""
freshProgramFolder() {
    program="$work/program folder été $1"
    mkdir -p "$program"
    cp "$trial" "$program/orvella-update-trial.exe"
    printf 'notes of %s\r\n' "$oldVersion" > "$program/notes.txt"
}

# runUpdate NAME: the update check of the old program against $origin/NAME/,
# then the wait for everything it started (the hidden script, the restarted
# program) to end.
status=0
runUpdate() {
    status=0
    (cd "$program" && timeout 120 wine ./orvella-update-trial.exe --url="$origin$1/" --key="$publicKey" \
        --version="$oldVersion") > "$work/$1.out" 2>&1 || status=$?
    # Every status line; of the progress bar only how often it reached 100.
    grep -v '^progress: [1-9]' "$work/$1.out" | sed 's/^/    /'
    echo "    (the progress bar reached 100 $(grep -c '^progress: 100$' "$work/$1.out") time(s))"

    timeout 120 wineserver -w || echo "    (wine processes still running after 120 s)"
}

leftAsItWas() {
    check "the program file is the old one" cmp -s "$trial" "$program/orvella-update-trial.exe"
    check "the data file is the old one" grep -q "notes of $oldVersion" "$program/notes.txt"
    check "no .up file is left" noUpFiles "$program"
    check "no script was written" absent "$program/updater.bat"
    check "nothing was started" absent "$program/trial-started.txt"
    check "the update list is gone" absent "$program/update.ini"
    check "the program said the update was not installed" grep -qF "$notInstalled" "$work/$1.out"
}

echo "== a signed update is installed by updater.bat"
freshProgramFolder signed
publish signed
runUpdate signed
check "the program ended for the installation (exit status 0, was $status)" [ "$status" -eq 0 ]
check "the program file is the new build" cmp -s "$release/orvella-update-trial.exe" "$program/orvella-update-trial.exe"
check "the data file is the new one" cmp -s "$release/notes.txt" "$program/notes.txt"
check "the new program was started from its folder" test -f "$program/trial-started.txt"
check "no .up file is left" noUpFiles "$program"
check "updater.bat removed itself" absent "$program/updater.bat"
check "version.txt and update.ini are gone" absent "$program/version.txt" -a ! -e "$program/update.ini"

echo "== a file changed after signing is refused"
freshProgramFolder tampered-file
publish tampered-file
printf 'a changed file\r\n' > "$served/tampered-file/files/orv/$newVersion/notes.txt"
runUpdate tampered-file
check "the program goes on (exit status 1, was $status)" [ "$status" -eq 1 ]
leftAsItWas tampered-file

echo "== a list changed after signing is refused"
freshProgramFolder tampered-list
publish tampered-list
list="$served/tampered-list/files/orv/update.ini"
cp "$list" "$work/signed-update.ini"
changed="$served/tampered-list/files/orv/$newVersion/notes.txt"
printf 'a changed file\r\n' > "$changed"
sed -i "s/^sha256=$(sha256sum "$release/notes.txt" | cut -d' ' -f1)/sha256=$(sha256sum "$changed" | cut -d' ' -f1)/;
        s/^size=$(stat -c %s "$release/notes.txt")\r\$/size=$(stat -c %s "$changed")\r/" \
    "$list"
check "the served list differs from the signed one" bash -c '! cmp -s "$0" "$1"' "$list" "$work/signed-update.ini"
runUpdate tampered-list
check "the program goes on (exit status 1, was $status)" [ "$status" -eq 1 ]
leftAsItWas tampered-list

echo "== a list signed with another key is refused"
freshProgramFolder stranger
publish stranger "$work/stranger.sec"
runUpdate stranger
check "the program goes on (exit status 1, was $status)" [ "$status" -eq 1 ]
leftAsItWas stranger

echo "== an older signed release served again is refused"
freshProgramFolder replayed
publish replayed "$work/key.sec" "$olderVersion"
printf '%s\r\n' "$newVersion" > "$served/replayed/files/orv/version.txt"
runUpdate replayed
check "the program goes on (exit status 1, was $status)" [ "$status" -eq 1 ]
leftAsItWas replayed

echo "== a server without update.ini offers no update"
freshProgramFolder no-list
publish no-list
rm "$served/no-list/files/orv/update.ini"
runUpdate no-list
check "the program goes on (exit status 1, was $status)" [ "$status" -eq 1 ]
check "the program said there is no update" grep -qF "$noUpdate" "$work/no-list.out"
check "the program file is the old one" cmp -s "$trial" "$program/orvella-update-trial.exe"
check "version.txt is gone" absent "$program/version.txt"

if [ "$failures" -ne 0 ]; then
    echo "windows-update-check: $failures check(s) failed"
    exit 1
fi
echo "windows-update-check: all checks passed"
