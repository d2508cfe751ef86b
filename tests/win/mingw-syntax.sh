#!/bin/sh
# Compiles Win32 sources for Windows without building anything: each file
# through mingw-w64's g++ with -fsyntax-only and the defines the Winelib
# build uses, so the program's Win32 code stays Windows code and not a
# Wine dialect.
# usage: mingw-syntax.sh COMPILER ROOT SOURCE...
if [ $# -lt 3 ]; then
    echo "usage: mingw-syntax.sh COMPILER ROOT SOURCE..." >&2
    exit 2
fi
cxx=$1 root=$2
shift 2
failed=0
for f in "$@"; do
    if ! "$cxx" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -municode \
        -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root" "$f"; then
        echo "FAILED: $f" >&2
        failed=1
    fi
done
[ $failed -eq 0 ] && echo "$# sources compile for Windows"
exit $failed
