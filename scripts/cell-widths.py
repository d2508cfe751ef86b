#!/usr/bin/env python3
"""Prints core/CellWidth.cpp's two tables from the C library's wcwidth in the
C.UTF-8 locale: the code points from U+0300 up that take no cell (combining
marks, joiners) and those that take two (East Asian Wide and Fullwidth,
emoji presentation). Run it again after a Unicode update of the C library."""
import ctypes
import sys

libc = ctypes.CDLL("libc.so.6")
libc.setlocale.restype = ctypes.c_char_p
if not libc.setlocale(6, b"C.UTF-8"):  # LC_ALL
    sys.exit("no C.UTF-8 locale")


def ranges(want):
    out, start = [], None
    for cp in range(0x300, 0x110000):
        w = -1 if 0xD800 <= cp <= 0xDFFF else libc.wcwidth(ctypes.c_int(cp))
        if w == want and start is None:
            start = cp
        elif w != want and start is not None:
            out.append((start, cp - 1))
            start = None
    if start is not None:
        out.append((start, 0x10FFFF))
    return out


def emit(name, rs):
    text, line = "const Range %s[] = {\n" % name, "   "
    for item in ("{0x%X, 0x%X}" % r for r in rs):
        if len(line) + len(item) + 2 > 116:
            text += line.rstrip() + "\n"
            line = "   "
        line += " " + item + ","
    return text + line.rstrip() + "\n};\n"


print(emit("kZeroWidth", ranges(0)))
print(emit("kDoubleWidth", ranges(2)), end="")
