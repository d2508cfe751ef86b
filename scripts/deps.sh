#!/bin/sh
# Installs the Debian packages the build and the tests need, only those that
# are missing, and fetches libssh2's source package once; prints nothing
# when everything is present.
set -e
PKGS="g++ cmake ninja-build pkg-config make git wine wine64 wine64-tools libwine-dev
  dpkg-dev debian-archive-keyring zlib1g-dev libssl-dev libtelnet-dev liblua5.3-dev libpugixml-dev googletest libgtest-dev
  libvterm-dev clang libclang-rt-14-dev ncurses-bin ncurses-base tmux htop mc vttest
  xvfb xauth x11-apps x11-utils xterm libxtst-dev imagemagick xdotool fonts-dejavu-core socat openssh-server openssh-client busybox-static
  libkrb5-3 libtinfo6 putty-tools libpam-oath oathtool
  gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64"
missing_packages() {
  missing=""
  for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $p"
    fi
  done
}
missing_packages
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # Two checkouts set up at once would meet apt's own locks, which fail
  # rather than wait: one install at a time, and the second finds the
  # packages there.
  LOCK=/tmp/kestrum-deps.lock
  exec 9>>"$LOCK"
  flock -w 1800 9 || { echo "deps.sh: $LOCK stays locked" >&2; exit 1; }
  missing_packages
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    $SUDO apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends \
      -o DPkg::Lock::Timeout=600 $missing >/dev/null
  fi
  exec 9>&-
fi
# libssh2 1.11.1 is built from Debian's source package (the script says
# why); the build finds it in .deps/ of the source tree.
sh "$(dirname "$0")/fetch-libssh2.sh" >/dev/null
