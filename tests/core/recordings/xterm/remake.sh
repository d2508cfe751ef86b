#!/bin/sh
# Remakes the recordings of htop, mc, tmux and vttest under
# TERM=xterm-256color at 80x24 (needs htop, mc, tmux and vttest, which
# scripts/deps.sh installs; only to remake them, the tests replay the files).
# Run from anywhere; writes next to this script. vim.rec, less.rec and
# colours.rec came from script(1) at the same size.
set -e
here=$(cd "$(dirname "$0")" && pwd)
rec="python3 $here/../record.py --rows 24 --cols 80 --term xterm-256color"
cd "$here"
# Only its own processes, so the recording shows little of the machine; F2
# opens the setup screen, Escape leaves it.
$rec --marks htop.marks htop.rec '2.5:\x1bOQ' '1:\x1b' '1:q' -- sh -c 'sleep 30 & exec htop -d 100 -p $!,$$'
# The two panels with the cursor moved, the menu bar opened and closed, then
# F10 (mc asks nothing before it quits).
$rec --marks mc.marks mc.rec '2.5:\x1b[B\x1b[B' '1:\x1bOR' '1:\x1b[C' '1:\x1b\x1b' '1:\x1b[21~' -- mc -u --nosubshell /usr/share /usr/include
# tmux inside: a status line, a split, a command in each pane, then the
# session ends.
$rec --marks tmux.marks tmux.rec '1.5:echo left pane\r' '1:\x02%' '1:echo right pane; printf "\\033[1;32mgreen\\033[m\\n"\r' \
  '1:\x02"' '1:seq 1 30\r' '1:\x02o' '1:exit\r' '1:exit\r' '1:exit\r' -- \
  sh -c 'exec tmux -S "$HOME/sock" -f /dev/null new-session "env PS1=\"\$ \" bash --norc -i"'
# vttest's menus, one recording for each. Every recording here has the byte
# count at every key typed (.marks), so each screen is checked on its own
# (htop, mc and tmux clear their screen before they leave it). vttest asks for the
# primary device attributes first: the recorder answers as Kestrum's
# xterm-256color type does.
da='0.5:\x1b[?62;22c'
$rec --marks vttest-cursor.marks vttest-cursor.rec "$da" '1:1\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:0\r' -- vttest
$rec --marks vttest-screen.marks vttest-screen.rec "$da" '1:2\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' \
  '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:\r' '0.7:0\r' -- vttest
$rec --marks vttest-charsets.marks vttest-charsets.rec "$da" '1:3\r' '1:8\r' '1:\r' '1:\r' '1:9\r' '1:\r' '1:10\r' '1:\r' \
  '1:\r' '1:\r' '1:11\r' '1:\r' '1:\r' '1:\r' '1:0\r' '1:0\r' -- vttest
$rec --marks vttest-vt102.marks vttest-vt102.rec "$da" '1:8\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' \
  '1:\r' '1:\r' '1:\r' '1:\r' '1:\r' '1:0\r' -- vttest
# VT220 screen display (DECTCEM, ECH), then each ISO 6429 cursor movement.
$rec --marks vttest-vt220.marks vttest-vt220.rec "$da" '1:11\r' '1:1\r' '1:2\r' '1:2\r' '1:\r' '1:\r' '1:3\r' '1:\r' \
  '1:0\r' '1:0\r' '1:5\r' '1:1\r' '1:\r' '1:2\r' '1:\r' '1:3\r' '1:\r' '1:4\r' '1:\r' '1:5\r' '1:\r' '1:6\r' '1:\r' '1:7\r' '1:\r' '1:8\r' '1:\r' '1:9\r' '1:\r' \
  '1:0\r' '1:0\r' '1:0\r' -- vttest
