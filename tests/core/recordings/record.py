#!/usr/bin/env python3
"""Records what a program writes to its terminal, for replay through vtdump.

Runs COMMAND on a fresh pseudo-terminal of the given size with TERM=linux
(the type Kestrum announces by default; --term names another), types the
steps into it, and writes every byte the program wrote to OUT. A step is
"SECONDS:TEXT": wait, then type TEXT (Python escapes, e.g. \\r, \\x1b). The
program gets a throw-away HOME, so no personal configuration leaks into a
recording. With --marks, MARKS gets one line per step: how many bytes the
program had written when the step was typed, so a test can look at each
screen the program showed on the way.

  record.py [--rows 40] [--cols 120] [--lang C.UTF-8] [--term linux]
            [--marks MARKS] OUT STEP... -- COMMAND...

The fixtures beside this script were made with remake.sh (and those of
xterm/ with xterm/remake.sh).
"""
import argparse
import fcntl
import os
import pty
import select
import signal
import struct
import sys
import tempfile
import termios
import shutil
import time


def read_for(fd, seconds, out):
    """Copies the program's output into out for the given time (or to EOF)."""
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:  # EIO: the program closed its terminal
            return False
        if not data:
            return False
        out.extend(data)


def main():
    if "--" not in sys.argv:
        sys.exit(__doc__)
    split = sys.argv.index("--")
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=40)
    parser.add_argument("--cols", type=int, default=120)
    parser.add_argument("--lang", default="C.UTF-8")
    parser.add_argument("--term", default="linux")
    parser.add_argument("--marks")
    parser.add_argument("out")
    parser.add_argument("steps", nargs="*")
    args = parser.parse_args(sys.argv[1:split])
    command = sys.argv[split + 1:]
    steps = []
    for step in args.steps:
        delay, _, text = step.partition(":")
        steps.append((float(delay), text.encode("latin-1").decode("unicode_escape").encode("latin-1")))

    home = tempfile.mkdtemp(prefix="kestrum-record-")
    env = {"TERM": args.term, "LANG": args.lang, "LC_ALL": args.lang, "HOME": home,
           "PATH": "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin", "SHELL": "/bin/bash"}
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", args.rows, args.cols, 0, 0))
        os.chdir(home)
        os.execvpe(command[0], command, env)

    out = bytearray()
    marks = []
    alive = True
    for delay, text in steps:
        alive = read_for(fd, delay, out)
        if not alive:
            break
        marks.append(len(out))
        os.write(fd, text)
    if alive:
        read_for(fd, 3.0, out)
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    shutil.rmtree(home, ignore_errors=True)
    with open(args.out, "wb") as f:
        f.write(out)
    if args.marks:
        with open(args.marks, "w") as f:
            f.write("".join("%d\n" % m for m in marks))
    print("%s: %d bytes" % (args.out, len(out)))


if __name__ == "__main__":
    main()
