#!/bin/sh
# startup_notepad.sh KESTRUM_EXE [RUNS]: warm start-up to the visible main
# window beside Wine's own notepad, taken turn about in one run so all three
# meet the same machine load: Kestrum with an empty configuration, Kestrum
# with 10,000 saved sessions in 500 groups (session manager shown) and notepad. Needs an existing
# WINEPREFIX and a DISPLAY; prints the medians in milliseconds, the ratios
# to notepad and the load average before and after.
exe=$1
runs=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/startup_common.sh"

# once() for any program: $1 the title (xdotool's regular expression) of
# the window to wait for, the rest the command.
once_window() {
    title=$1
    shift
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.005; done
    t1=$(date +%s%N)
    for w in $(xdotool search --name "$title" 2>/dev/null); do xdotool windowclose "$w" 2>/dev/null; done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    until ! xdotool search --name "$title" >/dev/null 2>&1; do sleep 0.01; done
    echo $(((t1 - t0) / 1000000))
}

sessions_config

load0=$(cut -d' ' -f1-3 /proc/loadavg)
wineserver -p >/dev/null 2>&1
once >/dev/null  # brings the desktop process up
once_window ' - Notepad$' wine notepad >/dev/null
e=$(mktemp) f=$(mktemp) n=$(mktemp)
for i in $(seq "$runs"); do
    rm -f "$conf"
    once >>"$e"
    cp "$big" "$conf"
    once >>"$f"
    once_window ' - Notepad$' wine notepad >>"$n"
done
em=$(median <"$e") fm=$(median <"$f") nm=$(median <"$n")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "start-up to the visible main window, warm, median of $runs, turn about"
echo "load average before: $load0, after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| program | ms | / notepad |\n|---|---:|---:|\n'
printf '| Kestrum, empty configuration | %s | %s |\n' "$em" "$(ratio "$em" "$nm")"
printf '| Kestrum, 10,000 saved sessions, session manager shown | %s | %s |\n' "$fm" "$(ratio "$fm" "$nm")"
printf '| Wine notepad | %s | 1.00 |\n' "$nm"
rm -f "$big" "$e" "$f" "$n" "$conf"
