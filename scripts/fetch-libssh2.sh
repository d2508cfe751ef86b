#!/bin/sh
# Fetches Debian's libssh2 source package (with Debian's patches applied)
# into a cache folder of the project, once:
#
#   fetch-libssh2.sh [CACHE_DIR]     default: <repo>/.deps
#
# Debian 12's libssh2 1.10 has no rsa-sha2-256/512, no encrypt-then-MAC MACs
# and no AES-GCM or ChaCha20-Poly1305, so it cannot log in with an RSA key
# at OpenSSH 8.8 and later, nor reach servers hardened the usual way. The
# 1.11.1 package of the next Debian release has them. apt downloads it and
# checks it against the archive's signed source index; a private source
# list, state and cache under CACHE_DIR leave the system's own lists alone.
# Prints the unpacked source folder on its last line; exits non-zero (with
# the reason) when the package cannot be had.
set -eu

VERSION=1.11.1-1+deb13u2
SUITE=trixie
HERE=$(cd "$(dirname "$0")/.." && pwd)
CACHE=$(realpath -m "${1:-$HERE/.deps}")
SRC=$CACHE/libssh2-$VERSION
KEYRING=/usr/share/keyrings/debian-archive-keyring.gpg

if [ -f "$SRC/.unpacked" ]; then
    echo "$SRC"
    exit 0
fi
fail() { echo "fetch-libssh2.sh: $*" >&2; exit 1; }
command -v apt-get >/dev/null || fail "apt-get is missing (Debian's package tools are needed)"
command -v dpkg-source >/dev/null || fail "dpkg-source is missing (install dpkg-dev)"
[ -r "$KEYRING" ] || fail "$KEYRING is missing (install debian-archive-keyring)"

APT=$CACHE/apt
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/download"
cat >"$APT/sources.list" <<EOF
deb-src [signed-by=$KEYRING] http://deb.debian.org/debian $SUITE main
deb-src [signed-by=$KEYRING] http://deb.debian.org/debian-security $SUITE-security main
EOF
# No sandbox user: the download folder belongs to whoever runs this.
set -- -o "Dir::Etc::SourceList=$APT/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
    -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache" -o APT::Sandbox::User=root -q
apt-get "$@" update >"$APT/update.log" 2>&1 || { cat "$APT/update.log" >&2; fail "apt-get update of $SUITE sources failed"; }
(cd "$APT/download" && apt-get "$@" source --download-only "libssh2=$VERSION") >"$APT/source.log" 2>&1 ||
    { cat "$APT/source.log" >&2; fail "apt-get source libssh2=$VERSION failed"; }
rm -rf "$SRC.tmp"
dpkg-source -x "$APT/download/libssh2_$VERSION.dsc" "$SRC.tmp" >"$APT/unpack.log" 2>&1 ||
    { cat "$APT/unpack.log" >&2; fail "unpacking libssh2 $VERSION failed"; }
: >"$SRC.tmp/.unpacked"
rm -rf "$SRC"
mv "$SRC.tmp" "$SRC"
echo "$SRC"
