#!/bin/sh
# Serial lines for the serial worker's Winelib test and benchmark: socat
# pseudo-terminal pairs whose near ends are COM ports of the running Wine
# prefix ($WINEPREFIX/dosdevices/comN) and whose far ends the test program
# uses as the device on the other end of the cable.
#
#   serial-pairs.sh DIR N... -- COMMAND...
#
# For each N: DIR/comN-near and DIR/comN-far (links to the two ptys) and
# DIR/comN.pid (the socat that joins them; killing it is pulling the plug).
# COMMAND runs with KESTRUM_SERIAL_DIR=DIR; every socat is stopped after it.
set -u
DIR=$(realpath -m "$1")  # the links in dosdevices need an absolute target
shift
PORTS=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do PORTS="$PORTS $1"; shift; done
[ $# -gt 0 ] && shift
[ -n "${WINEPREFIX:-}" ] || { echo "serial-pairs.sh: WINEPREFIX is not set" >&2; exit 2; }
mkdir -p "$DIR"

stop_all() {
    for n in $PORTS; do
        # Only a pair still running: a test may have ended one, and its pid
        # may belong to another process by now.
        pid=$(cat "$DIR/com$n.pid" 2>/dev/null)
        [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = socat ] && kill "$pid" 2>/dev/null
        rm -f "$DIR/com$n.pid"
    done
}
trap stop_all EXIT
stop_all  # pairs a run stopped by hand left behind

for n in $PORTS; do
    rm -f "$DIR/com$n-near" "$DIR/com$n-far"
    socat "pty,raw,echo=0,link=$DIR/com$n-near" "pty,raw,echo=0,link=$DIR/com$n-far" \
        </dev/null >"$DIR/com$n.log" 2>&1 &
    echo $! >"$DIR/com$n.pid"
done
for n in $PORTS; do
    i=0
    until [ -e "$DIR/com$n-near" ] && [ -e "$DIR/com$n-far" ]; do
        i=$((i + 1))
        [ $i -lt 600 ] || { echo "serial-pairs.sh: no pty pair for com$n" >&2; exit 1; }
        sleep 0.05
    done
    ln -sfn "$DIR/com$n-near" "$WINEPREFIX/dosdevices/com$n"
done
KESTRUM_SERIAL_DIR=$DIR "$@"
