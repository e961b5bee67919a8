#!/bin/sh
# Installs the Debian packages the build and the tests need. Does nothing
# when they are all there; otherwise needs root (apt-get).
#   scripts/setup.sh        build, tests, demo and benchmark
#   scripts/setup.sh fuzz   also clang and its sanitizer runtime for the fuzzers
#   scripts/setup.sh windows also the mingw-w64 cross compiler, wine to run
#                            the Windows build's tests, and Xvfb with
#                            ImageMagick to look at its window
set -eu

# mtools and dosfstools build the sample camera card; e2fsprogs and util-linux
# give the loop-device tests a file system and losetup. shared-mime-info names
# file types; the mingw-w64 binutils compile version resources that the tests
# hold our own against. libcurl fetches updates, libsodium checks their
# signatures; the updater's tests serve them with cpp-httplib and sign them
# with minisign. qt6-base-dev builds the window; desktop-file-utils checks its
# menu entry. fonts-noto-cjk draws the language selector, where every
# language shows its name in its own script (Latin, Cyrillic, Chinese,
# Japanese and Korean side by side). fuse2fs and btrfs-progs give the tests
# of the output folder's roads onto the scanned drive a FUSE mount and a
# btrfs file system over two devices. libjpeg62-turbo-dev decodes carved
# pictures to find where their data breaks. exfatprogs, ntfs-3g and fdisk
# (sfdisk) format and partition the images whose cluster layout the tests read.
# libxml2-dev writes the scan's report; libxml2-utils (xmllint) checks it in the tests.
# qt6-translations-l10n gives Qt's own words (dialog buttons, file dialogs) in
# the window's language.
# dpkg-dev (dpkg-shlibdeps) and file let CPack find the package's
# dependencies; appstream and lintian check the package's files and the
# package itself; man-db reads its man pages back.
# libheif-examples (heif-enc) encodes the HEIC and AVIF pictures the tests carve.
PACKAGES="cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
mtools dosfstools e2fsprogs util-linux shared-mime-info binutils-mingw-w64-x86-64 \
libcurl4-openssl-dev libsodium-dev libcpp-httplib-dev minisign qt6-base-dev desktop-file-utils fonts-noto-cjk \
fuse2fs btrfs-progs libjpeg62-turbo-dev exfatprogs ntfs-3g fdisk libxml2-dev libxml2-utils qt6-translations-l10n dpkg-dev file appstream lintian man-db libheif-examples"
[ "${1:-}" = fuzz ] && PACKAGES="$PACKAGES clang libclang-rt-14-dev"
# nsis makes the Windows setup.
[ "${1:-}" = windows ] && PACKAGES="$PACKAGES g++-mingw-w64-x86-64-posix googletest wine wine64 xvfb xauth imagemagick python3 nsis"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
