#!/bin/sh
# sessions_startup.sh KESTRUM_EXE [RUNS]: warm start-up to the visible main
# window with an empty configuration and with one of 10,000 saved sessions
# in 500 groups (shown in the session manager), alternating in one run so
# both meet the same machine load. Needs an existing WINEPREFIX and a
# DISPLAY; prints the medians in milliseconds and their ratio.
exe=$1
runs=${2:-7}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_common.sh"

sessions_config
empty='<Kestrum><View><SessionManager>true</SessionManager></View></Kestrum>'

wineserver -p >/dev/null 2>&1
once >/dev/null  # brings the desktop process up
e=$(mktemp) f=$(mktemp)
for i in $(seq "$runs"); do
    echo "$empty" >"$conf"
    once >>"$e"
    cp "$big" "$conf"
    once >>"$f"
done
em=$(median <"$e") fm=$(median <"$f")
echo "kestrum warm start-up to visible main window, median of $runs: empty configuration ${em} ms," \
     "10,000 sessions in 500 groups ${fm} ms (ratio $(awk -v a="$fm" -v b="$em" 'BEGIN { printf "%.2f", a / b }'))"
rm -f "$big" "$e" "$f"
