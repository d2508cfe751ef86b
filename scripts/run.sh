#!/bin/sh
# Builds Kestrum and runs it under Wine: installs what is missing
# (scripts/deps.sh), configures and builds build/, keeps its own Wine prefix
# in run/prefix and starts the program by absolute path. Without a DISPLAY
# it starts Xvfb, waits for the window, writes run/kestrum.png and keeps
# running until Ctrl+C, which stops the program, wineserver and Xvfb.
set -e
cd "$(dirname "$0")/.."
ROOT=$(pwd)
. "$ROOT/scripts/wine-env.sh"

scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
# kestrum_program: build/program/ with kestrum.exe and the sample plug-in
# (a "New Local Session" button on the tool bar).
cmake --build build --target kestrum_program -j "$(nproc)"

RUN=$ROOT/run
mkdir -p "$RUN"
kw_template "$RUN/prefix"
kw_env "$RUN/prefix"

XVFB_PID=""
cleanup() {
    trap - EXIT INT TERM
    kw_stop_wineserver
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -z "${DISPLAY:-}" ]; then
    kw_start_xvfb 91 99 "$RUN/xvfb.log"
    XVFB_PID=$KW_XVFB_PID
    export DISPLAY="$KW_DISPLAY"
    echo "Xvfb on $DISPLAY"
fi

kw_start_wineserver "$RUN/wineserver.log"
# A window manager draws and moves windows itself; without one Wine must
# manage them (Managed=N, the prefix default), or closing a window takes
# seconds and maximising is ignored.
if xdotool getactivewindow >/dev/null 2>&1; then managed=Y; else managed=N; fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f >/dev/null 2>&1

# By absolute path: started as ./kestrum.exe the launcher sets
# WINEDLLPATH=. and loading DLLs (plug-ins) fails.
"$ROOT/build/program/kestrum.exe" >"$RUN/kestrum.log" 2>&1 &
APP=$!
echo "Kestrum started (pid $APP, prefix $WINEPREFIX, output in $RUN/kestrum.log)"

if [ -n "$XVFB_PID" ]; then
    if timeout 30 xdotool search --sync --onlyvisible --name '^Kestrum' >/dev/null 2>&1; then
        sleep 1   # let the first paint finish
        import -window root "$RUN/kestrum.png"
        echo "Screenshot: $RUN/kestrum.png"
    else
        echo "The Kestrum window did not appear; see $RUN/kestrum.log" >&2
    fi
    echo "Running on $DISPLAY; Ctrl+C stops it."
fi
wait "$APP" || true
