#!/bin/sh
# Compiles Win32 sources for Windows without building anything: each file
# through mingw-w64's g++ with -fsyntax-only and the defines the Winelib
# build uses, so the program's Win32 code stays Windows code and not a
# Wine dialect.
# usage: mingw-syntax.sh COMPILER ROOT GENERATED SOURCE...
# (GENERATED: the build's folder of generated headers)
if [ $# -lt 4 ]; then
    echo "usage: mingw-syntax.sh COMPILER ROOT GENERATED SOURCE..." >&2
    exit 2
fi
cxx=$1 root=$2 generated=$3
shift 3
failed=0
for f in "$@"; do
    if ! "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -municode \
        -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root" -I"$generated" "$f"; then
        echo "FAILED: $f" >&2
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "$# sources compile for Windows"
exit $failed
