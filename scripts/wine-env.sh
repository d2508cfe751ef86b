#!/bin/sh
# Wine prefixes, X displays and wineservers for the Winelib tests, the GUI
# tests and scripts/run.sh. Source it for the kw_* functions, or run it:
#   wine-env.sh template DIR                  make the template prefix once
#   wine-env.sh xvfb-start STATE [FIRST LAST] start Xvfb on a free display
#   wine-env.sh xvfb-stop STATE               stop that Xvfb
#   wine-env.sh run TEMPLATE [STATE] -- CMD   run CMD in a throw-away copy of
#                                             TEMPLATE with its own wineserver
# STATE is a file holding "display pid" of an Xvfb started here.

# Settings every Wine process of ours runs with: no debug channels, no
# Mono/Gecko installer prompts, code pages 1252/437.
kw_env() {
    export WINEPREFIX="$1"
    export WINEDEBUG="${KW_WINEDEBUG:--all}"
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export LANG=C.UTF-8
}

# A fresh prefix in $1: wineboot, then the two settings every run needs.
# Managed=N: without a window manager Wine's managed windows take about 2 s
# to close and ignore SW_SHOWMAXIMIZED. The font replacement makes the
# program's default "Lucida Console" a fixed-pitch face; otherwise Wine
# substitutes the proportional DejaVu Sans.
kw_make_prefix() {
    (
        kw_env "$1"
        mkdir -p "$1"
        wineserver -p >"$1.wineserver.log" 2>&1
        wine wineboot -i >"$1.wineboot.log" 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Lucida Console' \
            /d 'DejaVu Sans Mono' /f >/dev/null 2>&1
        # The registry reaches the .reg files only when the server exits.
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
        [ -f "$1/system.reg" ] && grep -q '"Managed"="N"' "$1/user.reg"
    )
}

# The template prefix, made once and marked complete by a stamp file (an
# interrupted creation is thrown away and redone).
kw_template() {
    [ -f "$1/.kestrum-template" ] && return 0
    rm -rf "$1"
    kw_make_prefix "$1" || { echo "wine-env: cannot create prefix $1" >&2; return 1; }
    touch "$1/.kestrum-template"
}

# A copy of template $1 at $2 in a few hundredths of a second: hard links
# for the 700 MB of files, real copies of the registry files, which
# wineserver rewrites.
kw_copy_prefix() {
    rm -rf "$2"
    cp -al "$1" "$2" && rm -f "$2"/*.reg && cp "$1"/*.reg "$2"/
}

# Waits up to ~30 s until the X server at $DISPLAY answers (a loaded
# machine starts it slowly, and one given up on costs its display).
kw_wait_display() {
    i=0
    while [ $i -lt 600 ]; do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.05
        i=$((i + 1))
    done
    return 1
}

# Starts Xvfb on the first free display in $1..$2; sets KW_DISPLAY and
# KW_XVFB_PID. Its output goes to $3 (a pipe it inherited would keep ctest
# waiting after the test ends).
kw_start_xvfb() {
    n=$1
    while [ "$n" -le "$2" ]; do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$3" 2>&1 </dev/null &
            KW_XVFB_PID=$!
            # Another checkout may have taken the same display a moment
            # earlier: then its server answers, and ours exits. The display
            # is ours only when its lock file names our server.
            if DISPLAY=":$n" kw_wait_display && kill -0 "$KW_XVFB_PID" 2>/dev/null &&
                [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$KW_XVFB_PID" ]; then
                KW_DISPLAY=":$n"
                return 0
            fi
            kill "$KW_XVFB_PID" 2>/dev/null
        fi
        n=$((n + 1))
    done
    echo "wine-env: no free X display in :$1..:$2" >&2
    return 1
}

# One wineserver per prefix, started by us with its output in a file: when
# it inherits a wine command's output instead, a SIGHUP makes it dump
# thousands of lines there.
# Stops the Xvfb whose "display pid" STATE file $1 names: the one of an
# earlier run stopped by hand, too, before a new one starts.
# Only while that pid is still an Xvfb: pids come round again within minutes
# on a busy machine, and a stale file may name someone else's process by now.
kw_stop_xvfb() {
    if [ -f "$1" ]; then
        read -r _ pid <"$1"
        if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
            kill "$pid" 2>/dev/null
        fi
        rm -f "$1"
    fi
    return 0
}

kw_start_wineserver() {
    wineserver -p >"$1" 2>&1 </dev/null
}

kw_stop_wineserver() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    return 0
}

kw_run() {
    tmpl=$1
    state=$2
    shift 2
    [ "$1" = "--" ] && shift
    run=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-prefix.XXXXXX") || return 1
    kw_copy_prefix "$tmpl" "$run/prefix" || { rm -rf "$run"; return 1; }
    kw_env "$run/prefix"
    if [ -n "$state" ] && [ -f "$state" ]; then
        read -r KW_DISPLAY _ <"$state"
        export DISPLAY="$KW_DISPLAY"
    fi
    kw_start_wineserver "$run/wineserver.log"
    # The app, the driver and anything they started all belong to this
    # prefix's server: killing it ends every one of them.
    trap 'kw_stop_wineserver; rm -rf "$run"' EXIT
    trap 'exit 130' INT TERM
    "$@"
}

case "${0##*/}" in
wine-env.sh)
    # Wine maps its shared user data at a fixed address early in each
    # process; with the address space laid out at random a process now and
    # then finds that place taken ("failed to map the shared user data:
    # c0000018") and never starts. What this script runs (wineboot, the
    # tests and every process they start, which inherit it) gets the fixed
    # layout.
    if [ -z "${KW_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
        export KW_FIXED_LAYOUT=1
        exec setarch "$(uname -m)" -R sh "$0" "$@"
    fi
    cmd=$1
    [ $# -gt 0 ] && shift
    case "$cmd" in
    template)
        kw_template "$1"
        ;;
    xvfb-start)
        kw_stop_xvfb "$1"
        kw_start_xvfb "${2:-92}" "${3:-94}" "$1.log" || exit 1
        echo "$KW_DISPLAY $KW_XVFB_PID" >"$1"
        ;;
    xvfb-stop)
        kw_stop_xvfb "$1"
        ;;
    run)
        tmpl=$1
        shift
        state=""
        [ "$1" != "--" ] && { state=$1; shift; }
        kw_run "$tmpl" "$state" "$@"
        ;;
    *)
        sed -n '2,9p' "$0" >&2
        exit 2
        ;;
    esac
    ;;
esac
