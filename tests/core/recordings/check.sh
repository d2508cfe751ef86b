#!/bin/sh
# Replays one recording through vtdump on a 40x120 screen: no "TD" anywhere
# (no JSON key holds those letters, so a plain search finds only text and
# replies), every expected text present, and the same JSON whether the
# stream arrives whole, byte by byte or in odd-sized chunks.
#   check.sh VTDUMP RECORDING TEXT...
vtdump=$1
recording=$2
shift 2
whole=$("$vtdump" --rows 40 --cols 120 "$recording") || { echo "vtdump failed on $recording"; exit 1; }
case $whole in
*TD*) echo "$recording: \"TD\" on the screen"; echo "$whole"; exit 1 ;;
esac
for text in "$@"; do
  case $whole in
  *"$text"*) ;;
  *) echo "$recording: \"$text\" not on the screen"; echo "$whole"; exit 1 ;;
  esac
done
for chunk in 1 7 4093; do
  split=$("$vtdump" --rows 40 --cols 120 --chunk $chunk "$recording")
  [ "$split" = "$whole" ] || { echo "$recording: a different screen in chunks of $chunk"; exit 1; }
done
echo "$recording: ok"
