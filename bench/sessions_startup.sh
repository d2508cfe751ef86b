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

appdata=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -n "$appdata" ] || { echo "no APPDATA in the prefix" >&2; exit 1; }
conf="$appdata/Kestrum/kestrum.conf"
mkdir -p "$appdata/Kestrum"
big=$(mktemp)
awk 'BEGIN {
    print "<Kestrum><View><SessionManager>true</SessionManager></View><Session><group name=\"Sessions\">"
    for (g = 0; g < 500; g++) {
        printf "<group name=\"group %03d\">", g
        for (s = 0; s < 20; s++)
            printf "<session name=\"host %03d-%02d\"><protocol>SSH2</protocol><host>h%d-%d.example</host><port>22</port><user>u</user></session>", g, s, g, s
        print "</group>"
    }
    print "</group></Session></Kestrum>"
}' >"$big"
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
