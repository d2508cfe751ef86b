#!/bin/sh
# Compiles Win32 sources for Windows without building anything: each file
# through mingw-w64's g++ with -fsyntax-only and the defines the Winelib
# build uses, so the program's Win32 code stays Windows code and not a
# Wine dialect. The files go through one compiler per core at a time (one
# after another, this was the longest test of the suite).
# usage: mingw-syntax.sh COMPILER ROOT GENERATED SOURCE...
# (GENERATED: the build's folder of generated headers)
if [ $# -lt 4 ]; then
    echo "usage: mingw-syntax.sh COMPILER ROOT GENERATED SOURCE..." >&2
    exit 2
fi
cxx=$1 root=$2 generated=$3
shift 3
count=$#
for f in "$@"; do printf '%s\0' "$f"; done |
    xargs -0 -n 1 -P "$(nproc)" sh -c '
        "$0" -std=c++17 -fsyntax-only -Wall -Wextra -Werror -municode \
            -DUNICODE -D_UNICODE -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$1" -I"$2" "$3" ||
            { echo "FAILED: $3" >&2; exit 1; }' "$cxx" "$root" "$generated"
rc=$?
[ $rc -eq 0 ] && echo "$count sources compile for Windows"
[ $rc -eq 0 ]
