#!/bin/sh
# Throw-away Telnet servers on 127.0.0.1 for the Telnet tests, GUI tests and
# benchmark:
#
#   telnetd.sh start STATE_DIR BUSYBOX_PORT INETUTILS_PORT
#   telnetd.sh stop  STATE_DIR
#
# BUSYBOX_PORT: busybox's telnetd with /bin/login (login, echo, close,
# flood). INETUTILS_PORT: inetutils' telnetd, which asks for the terminal
# type, run inetd-style by a socat listener. Its package is fetched with
# apt-get download into STATE_DIR and unpacked there, never installed (it
# would pull in an inetd). Both log in the one test user this script makes,
# named after STATE_DIR; "credentials" in STATE_DIR holds user and password.
# Needs root (users, /bin/login). Without root it prints why and exits 0
# without the "ready" mark; the tests then skip.
set -eu

usage() { echo "usage: $0 start STATE_DIR BUSYBOX_PORT INETUTILS_PORT | stop STATE_DIR" >&2; exit 2; }
[ $# -ge 2 ] || usage
CMD=$1
STATE=$(realpath -m "$2")
TAG=$(printf '%s' "$STATE" | cksum | cut -c1-6)
TEL_USER=ktel$TAG
TEL_PASSWORD=Test-pass-1

FIXTURE_SCRIPT=telnetd.sh
. "$(dirname "$0")/common.sh"

wait_listening() {  # port name
    i=0
    until listening "$1"; do
        i=$((i + 1))
        [ $i -lt 600 ] || { echo "telnetd.sh: $2 did not start on port $1" >&2; exit 1; }
        sleep 0.05
    done
}

# inetutils' telnetd, unpacked once into STATE_DIR/inetutils.
inetutils_telnetd() {
    bin=$STATE/inetutils/usr/sbin/telnetd
    [ -x "$bin" ] && { echo "$bin"; return; }
    mkdir -p "$STATE/deb"
    if ! (cd "$STATE/deb" && apt-get download inetutils-telnetd >/dev/null 2>&1); then
        # A fresh machine may have no package lists yet.
        apt-get update -q >/dev/null 2>&1 || true
        (cd "$STATE/deb" && apt-get download inetutils-telnetd >/dev/null)
    fi
    dpkg-deb -x "$STATE"/deb/inetutils-telnetd_*.deb "$STATE/inetutils"
    echo "$bin"
}

start() {
    if [ $# -ne 2 ]; then usage; fi
    BUSYBOX_PORT=$1
    INETUTILS_PORT=$2
    if [ "$(id -u)" -ne 0 ] || ! busybox telnetd --help >/dev/null 2>&1; then
        echo "telnetd.sh: needs root and busybox telnetd (busybox-static); the Telnet server tests will skip"
        exit 0
    fi
    mkdir -p "$STATE"
    chmod 755 "$STATE"
    stop_pidfile "$STATE/busybox.pid" busybox
    stop_pidfile "$STATE/inetutils.pid" socat
    rm -f "$STATE/ready"
    for port in "$BUSYBOX_PORT" "$INETUTILS_PORT"; do
        if listening "$port"; then
            echo "telnetd.sh: 127.0.0.1:$port is taken by a process this state folder did not start" >&2
            exit 1
        fi
    done
    ensure_user "$TEL_USER" "$TEL_PASSWORD" "$STATE/created-users"
    printf '%s\n%s\n' "$TEL_USER" "$TEL_PASSWORD" >"$STATE/credentials"
    # No bracketed-paste or other decoration in the prompt the tests read.
    printf 'PS1=%s\n' "'\$ '" >"/home/$TEL_USER/.bashrc"

    busybox telnetd -F -p "$BUSYBOX_PORT" -b 127.0.0.1 -l /bin/login \
        </dev/null >"$STATE/busybox.log" 2>&1 &
    echo $! >"$STATE/busybox.pid"
    bin=$(inetutils_telnetd)
    # nofork: socat execs telnetd with the accepted socket as its standard
    # input and output, as inetd would. -h: no host banner before login.
    socat "TCP-LISTEN:$INETUTILS_PORT,bind=127.0.0.1,reuseaddr,fork" "EXEC:$bin -h,nofork" \
        </dev/null >"$STATE/inetutils.log" 2>&1 &
    echo $! >"$STATE/inetutils.pid"
    wait_listening "$BUSYBOX_PORT" "busybox telnetd"
    wait_listening "$INETUTILS_PORT" "inetutils telnetd"
    : >"$STATE/ready"
    echo "telnetd.sh: busybox telnetd on 127.0.0.1:$BUSYBOX_PORT, inetutils telnetd on :$INETUTILS_PORT"
}

stop() {
    [ -d "$STATE" ] || exit 0
    stop_pidfile "$STATE/busybox.pid" busybox
    stop_pidfile "$STATE/inetutils.pid" socat
    rm -f "$STATE/ready"
    remove_users "$STATE/created-users"
}

shift 2
case $CMD in
start) start "$@" ;;
stop) stop ;;
*) usage ;;
esac
