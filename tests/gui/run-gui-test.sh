#!/bin/sh
# One GUI test case in a throw-away copy of the template prefix, with its
# own wineserver, on the suite's Xvfb display. Screenshots the case keeps
# land in SHOTS as PNG.
# usage: run-gui-test.sh TEMPLATE XVFB_STATE SHOTS KESTRUM_EXE GUI_TEST FILTER
if [ $# -ne 6 ]; then
    echo "usage: run-gui-test.sh TEMPLATE XVFB_STATE SHOTS KESTRUM_EXE GUI_TEST FILTER" >&2
    exit 2
fi
tmpl=$1 state=$2 shots=$3 exe=$4 prog=$5 filter=$6
root=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$shots"
rm -f "$shots"/*.png "$shots"/*.bmp
# Wine's own errors stay on (a process that cannot start says why); the
# tool bar's is TB_SETMETRICS, which Wine does not implement.
KW_WINEDEBUG=${KW_WINEDEBUG:--all,err+all,err-toolbar} \
KESTRUM_EXE=$exe KDRIVER_SHOTS=$shots sh "$root/scripts/wine-env.sh" run "$tmpl" "$state" -- \
    "$prog" --gtest_filter="$filter"
rc=$?
for f in "$shots"/*.bmp; do
    [ -f "$f" ] && convert "$f" "${f%.bmp}.png" 2>/dev/null && rm -f "$f"
done
exit $rc
