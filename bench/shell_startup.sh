#!/bin/sh
# shell_startup.sh KESTRUM_EXE [RUNS]: time from starting the program (its
# launcher script) to its main window "Kestrum" being visible, median of
# RUNS, cold (no wineserver running: the first Wine process of a session)
# and warm (wineserver and the desktop process already up). Needs an
# existing WINEPREFIX and a DISPLAY; prints the figures in milliseconds.
exe=$1
runs=${2:-7}

here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_common.sh"

cold=$(for i in $(seq "$runs"); do
    wineserver -k 2>/dev/null
    wineserver -w
    once
done | median)

wineserver -p >/dev/null 2>&1
once >/dev/null  # brings the desktop process up
warm=$(for i in $(seq "$runs"); do once; done | median)

echo "kestrum start-up to visible main window, median of $runs: cold ${cold} ms, warm ${warm} ms"
