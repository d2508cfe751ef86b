#!/bin/sh
# run_under_wine.sh PREFIX PROGRAM [ARGS...]: runs a Winelib test program
# with its own Wine prefix (made on first use), its own wineserver and its
# own Xvfb display (the first free one from KESTRUM_TEST_DISPLAY, default
# 95), and stops both afterwards. The program's exit code is the result.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
exec xvfb-run -a -n "${KESTRUM_TEST_DISPLAY:-95}" -s "-screen 0 1280x1024x24 -nolisten tcp" sh -c '
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        mkdir -p "$WINEPREFIX"
        wine wineboot -i >"$WINEPREFIX.boot.log" 2>&1
        # Without a window manager, unmanaged windows close at once.
        wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f >/dev/null 2>&1
        wineserver -w
    fi
    wineserver -p >"$WINEPREFIX.wineserver.log" 2>&1
    rc=0
    "$@" || rc=$?
    wineserver -k 2>/dev/null || true
    exit $rc
' run "$@"
