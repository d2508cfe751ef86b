#!/bin/sh
# shell_startup.sh KESTRUM_EXE [RUNS]: time from starting the program (its
# launcher script) to its main window "Kestrum" being visible, median of
# RUNS, cold (no wineserver running: the first Wine process of a session)
# and warm (wineserver and the desktop process already up). Needs an
# existing WINEPREFIX and a DISPLAY; prints the figures in milliseconds.
exe=$1
runs=${2:-7}

visible() { xdotool search --onlyvisible --name '^Kestrum$' >/dev/null 2>&1; }
gone() { ! xdotool search --name '^Kestrum$' >/dev/null 2>&1; }

once() {
    t0=$(date +%s%N)
    "$exe" >/dev/null 2>&1 &
    pid=$!
    until visible; do sleep 0.005; done
    t1=$(date +%s%N)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    until gone; do sleep 0.01; done
    echo $(((t1 - t0) / 1000000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cold=$(for i in $(seq "$runs"); do
    wineserver -k 2>/dev/null
    wineserver -w
    once
done | median)

wineserver -p >/dev/null 2>&1
once >/dev/null  # brings the desktop process up
warm=$(for i in $(seq "$runs"); do once; done | median)

echo "kestrum start-up to visible main window, median of $runs: cold ${cold} ms, warm ${warm} ms"
