#!/bin/sh
# Remakes the recordings of real programs under TERM=linux at 40x120 (needs
# bash, vim, procps, less, mc, dialog and whiptail; only to remake them, the
# tests replay the files). Run from anywhere; writes next to this script.
set -e
here=$(cd "$(dirname "$0")" && pwd)
rec="python3 $here/record.py"
cd "$here"
# A coloured prompt, a listing, a failing command; bash 5.2 turns bracketed
# paste on and off around every line it reads.
$rec bash.rec '1:ls -l --color=always /usr\r' '1:printf "\\033[1;32mok\\033[m\\n"; false\r' '1:exit\r' -- \
  env PS1='\[\e[1;34m\]demo\[\e[m\]:\[\e[32m\]\w\[\e[m\]\$ ' bash --norc -i
# Syntax colours on a C++ source file, then a jump to the end and back.
$rec vim.rec '1.5:G' '0.5:gg' '0.5:20j' '0.5::q!\r' -- sh -c \
  "cp '$here/../../../core/TextCodec.cpp' sample.cpp && exec vim -u DEFAULTS -i NONE -c 'syntax on' sample.cpp"
# Only its own processes, so the recording shows nothing of the machine.
$rec top.rec '2.5:q' -- sh -c 'sleep 30 & exec top -d 1 -p $!,$$'
$rec less.rec '1: ' '0.5: ' '0.5:/warranty\r' '0.5:q' -- less /usr/share/common-licenses/GPL-3
# The two file panels with their frames, recorded while mc runs (it clears
# the screen when it quits): in the C locale without colours, its frames use
# the DEC set; in UTF-8 with colours, box-drawing characters.
$rec --lang C mc.rec '2.5:' -- mc -u --nocolor --nosubshell /usr/share /usr/include
$rec mc-colour.rec '2.5:\x1b[B\x1b[B' -- mc -u --nosubshell /usr/share /usr/include
# dialog in the C locale draws its frame with the DEC set (ESC ) 0, SO/SI);
# in UTF-8 with box-drawing characters.
$rec dialog.rec '1.5:\r' -- dialog --msgbox "Hello from dialog" 10 40
$rec --lang C dialog-acs.rec '1.5:\t' '0.5:\r' -- dialog --yesno "Proceed with the line-drawing frame?" 10 50
$rec whiptail.rec '1.5:\r' -- whiptail --title "Kestrum" --menu "Pick one" 15 50 4 a "first" b "second" c "third"
$rec --lang C whiptail-acs.rec '1.5:\r' -- whiptail --title "Kestrum" --msgbox "Line drawing in the C locale" 10 50
