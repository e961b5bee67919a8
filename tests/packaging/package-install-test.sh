#!/bin/bash
# The Debian package on this machine, as a user gets it: installed with
# apt-get, its programs and files checked where they landed, the window
# started from /usr/bin, then removed, leaving nothing of it behind.
#
#   tests/packaging/package-install-test.sh DEB VERSION
#
# Exits 77 (skipped) when not root, when the package has not been built
# (make package) or when an orvella package is installed already: the test
# never replaces or removes someone's own installation.
set -euo pipefail

deb=$(readlink -f "$1")
version=$2
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root"
[ -f "$deb" ] || skip "$deb is not built (make package)"
if dpkg-query -W -f='${Status}' orvella 2>/dev/null | grep -q 'installed'; then
    skip "an orvella package is installed on this machine already"
fi

work=$(mktemp -d /tmp/orvella-package-test.XXXXXX)
window=""
installed=""
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -qq "$@" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; return 1; }; }
cleanup() {
    [ -n "$window" ] && kill "$window" 2>/dev/null
    [ -n "$installed" ] && apt purge orvella
    rm -rf "$work"
}
trap cleanup EXIT

# What the package owns, files and links, from the package itself.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$' > "$work/files"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package says version $(dpkg-deb -f "$deb" Version)"

cp "$deb" "$work/"
installed=1
apt install "$work/$(basename "$deb")"

[ "$(orvella-cli --version)" = "orvella-cli $version" ] || fail "orvella-cli --version says: $(orvella-cli --version)"
desktop-file-validate /usr/share/applications/orvella.desktop || fail "the menu entry"
appstreamcli validate --no-net /usr/share/metainfo/org.orvella.orvella.metainfo.xml || fail "the AppStream data"
for page in orvella orvella-cli orvella-pkexec; do
    [ -e "/usr/share/man/man1/$page.1.gz" ] || fail "no man page $page(1)"
    man "$page" 2>/dev/null | grep -q 'EXIT STATUS' || fail "$page(1) does not read"
done
[ "$(sed -n 's/^WINDOW=//p' /usr/bin/orvella-pkexec)" = /usr/bin/orvella ] || fail "the launcher aims elsewhere"
for size in 16x16 32x32 48x48 128x128 256x256; do
    [ -f "/usr/share/icons/hicolor/$size/apps/orvella.png" ] || fail "no $size icon"
done
[ -f /usr/share/icons/hicolor/scalable/apps/orvella.svg ] || fail "no scalable icon"
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    /usr/share/doc/orvella/copyright || fail "the copyright file"

# The window as installed: a folder under /usr is not the program's own, so
# it looks for its settings in the user's config folder, which it makes
# (for the user alone) when it is missing.
home="$work/home"
mkdir -p "$home"
HOME=$home XDG_CONFIG_HOME="" QT_QPA_PLATFORM=offscreen LC_ALL=C /usr/bin/orvella >"$work/window.log" 2>&1 &
window=$!
# Started once it catches SIGTERM (bit 15 of the caught-signals mask).
catches_term() { [ $((0x$(sed -n 's/^SigCgt:\s*//p' "/proc/$window/status" 2>/dev/null || echo 0) & 0x4000)) -ne 0 ]; }
for _ in $(seq 300); do
    catches_term && break
    kill -0 "$window" 2>/dev/null || break
    sleep 0.1
done
catches_term || { cat "$work/window.log" >&2; fail "the window did not start"; }
config="$home/.config/orvella"
[ -d "$config" ] || fail "the window did not look for its settings in $config"
[ "$(stat -c %a "$config")" = 700 ] || fail "$config is open to others: $(stat -c %a "$config")"
kill -TERM "$window"
status=0
wait "$window" || status=$?
window=""
[ "$status" -eq 0 ] || { cat "$work/window.log" >&2; fail "the window ended with status $status"; }
[ ! -e /usr/bin/settings.ini ] || fail "settings written beside the installed program"

apt remove orvella
installed=""
if dpkg-query -W -f='${Status}' orvella 2>/dev/null | grep -q 'installed\|config-files'; then
    fail "dpkg still knows the package: $(dpkg-query -W -f='${Status}' orvella)"
fi
left=""
while read -r file; do
    if [ -e "$file" ] || [ -L "$file" ]; then left="$left $file"; fi
done < "$work/files"
[ -d /usr/share/doc/orvella ] && left="$left /usr/share/doc/orvella/"
[ -z "$left" ] || fail "left behind:$left"
echo "package $version installed, checked and removed"
