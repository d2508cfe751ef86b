#!/bin/bash
# Draws every icon of the program with ImageMagick and writes them as
# multi-size .ico files next to this script (48, 32, 24, 20 and 16 pixels;
# the program icon also 256). Each picture is drawn once on a 64 x 64
# canvas with thick strokes so that it stays readable at 16 pixels.
# Run it again after changing a drawing and commit the .ico files.
set -euo pipefail
cd "$(dirname "$0")"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

INK="#2b3440"      # outlines and text lines
PAPER="#f7f9fb"    # pages and window fills
TITLE="#4f7fb8"    # window title bars
SCREEN="#1f2a36"   # terminal background
PROMPT="#6ee07e"   # terminal prompt
GREEN="#2e9a48"
RED="#d23b32"
DARKRED="#9a1f18"
ORANGE="#f0a020"
BLUE="#2f6fc2"
YELLOW="#f3c548"
GREY="#8a9099"

# icon FILE DRAW-ARGS...: one 64 x 64 picture, then the .ico.
icon() {
  local name=$1; shift
  convert -size 64x64 xc:none -strokewidth 4 "$@" "$TMP/$name.png"
  convert "$TMP/$name.png" -define icon:auto-resize="48,32,24,20,16" "$name.ico"
}

# term X0 Y0 X1 Y1: draw arguments of a small terminal window, into T[].
term() {
  local x0=$1 y0=$2 x1=$3 y1=$4
  T=(-fill "$INK" -stroke "$INK" -strokewidth 3 -draw "roundrectangle $x0,$y0 $x1,$y1 5,5"
     -fill "$SCREEN" -stroke none -draw "rectangle $((x0 + 3)),$((y0 + 9)) $((x1 - 3)),$((y1 - 3))"
     -fill "$TITLE" -draw "rectangle $((x0 + 3)),$((y0 + 3)) $((x1 - 3)),$((y0 + 8))"
     -fill none -stroke "$PROMPT" -strokewidth 4
     -draw "polyline $((x0 + 7)),$((y0 + 14)) $((x0 + 14)),$((y0 + 19)) $((x0 + 7)),$((y0 + 24))"
     -draw "line $((x0 + 17)),$((y0 + 25)) $((x0 + 25)),$((y0 + 25))")
}

FOLDER=(-fill "$YELLOW" -stroke "$INK" -strokewidth 3 -draw "polygon 4,14 22,14 28,21 60,21 60,54 4,54")
PLUS=(-fill "$GREEN" -stroke white -strokewidth 2 -draw "circle 47,47 47,32"
      -stroke white -strokewidth 6 -draw "line 47,38 47,56" -draw "line 38,47 56,47")

# 107: the program: a dark terminal window with a green prompt.
convert -size 256x256 xc:none \
  -fill "$SCREEN" -stroke "#0e141b" -strokewidth 8 -draw "roundrectangle 12,24 244,232 28,28" \
  -fill "$TITLE" -stroke none -draw "roundrectangle 20,32 236,72 18,18" -draw "rectangle 20,54 236,72" \
  -fill "#f06a5a" -draw "circle 46,52 46,60" -fill "$YELLOW" -draw "circle 72,52 72,60" \
  -fill "$PROMPT" -draw "circle 98,52 98,60" \
  -fill none -stroke "$PROMPT" -strokewidth 22 -draw "polyline 56,108 112,150 56,192" \
  -stroke "#e8eef4" -draw "line 132,196 204,196" \
  -depth 8 "$TMP/app.png"
convert "$TMP/app.png" -define icon:auto-resize="256,48,32,24,20,16" app.ico

# 150: connect to host: a green arrow into a host box.
icon connect \
  -fill "$PAPER" -stroke "$INK" -draw "roundrectangle 34,8 60,56 4,4" \
  -fill "$INK" -stroke none -draw "rectangle 40,16 54,20" -draw "rectangle 40,25 54,29" \
  -fill "$GREEN" -stroke "$INK" -strokewidth 2 -draw "polygon 2,25 18,25 18,14 36,32 18,50 18,39 2,39"

# 157: reconnect: a circular arrow.
icon reconnect \
  -fill none -stroke "$BLUE" -strokewidth 9 -draw "arc 9,9 55,55 210,480" \
  -fill "$BLUE" -stroke none -draw "polygon 0,22 24,22 12,42"

# 152: disconnect: a plug pulled apart, crossed out in red.
icon disconnect \
  -fill none -stroke "$INK" -strokewidth 6 -draw "line 2,32 20,32" -draw "line 44,32 62,32" \
  -fill "$INK" -stroke none -draw "rectangle 16,20 26,44" -draw "rectangle 38,20 48,44" \
  -stroke "$RED" -strokewidth 8 -draw "line 22,58 42,6"

# 176: close the connection view: a terminal with a red cross.
term 2 4 56 54
icon closeview "${T[@]}" \
  -fill "$RED" -stroke white -strokewidth 2 -draw "circle 46,46 46,30" \
  -stroke white -strokewidth 5 -draw "line 39,39 53,53" -draw "line 53,39 39,53"

# 153: copy: two overlapping pages.
icon copy \
  -fill "$PAPER" -stroke "$INK" -strokewidth 3 -draw "rectangle 6,4 38,44" \
  -fill "$PAPER" -stroke "$INK" -draw "rectangle 24,20 56,60" \
  -stroke "$BLUE" -strokewidth 4 -draw "line 30,30 50,30" -draw "line 30,39 50,39" -draw "line 30,48 44,48"

# 154: paste: a clipboard under a page.
icon paste \
  -fill "#c79a5b" -stroke "$INK" -strokewidth 3 -draw "roundrectangle 6,8 46,60 4,4" \
  -fill "$GREY" -stroke "$INK" -draw "rectangle 18,3 34,14" \
  -fill "$PAPER" -stroke "$INK" -draw "rectangle 26,22 58,61" \
  -stroke "$BLUE" -strokewidth 4 -draw "line 32,32 52,32" -draw "line 32,41 52,41" -draw "line 32,50 46,50"

# 441: send to all: one line typed into three terminals at once.
icon sendtoall \
  -fill "$SCREEN" -stroke "$INK" -strokewidth 3 -draw "rectangle 30,4 60,20" -draw "rectangle 30,24 60,40" \
  -draw "rectangle 30,44 60,60" \
  -stroke "$PROMPT" -strokewidth 3 -draw "line 35,12 45,12" -draw "line 35,32 45,32" -draw "line 35,52 45,52" \
  -stroke "$ORANGE" -strokewidth 5 -draw "line 4,32 22,12" -draw "line 4,32 24,32" -draw "line 4,32 22,52"

# 226: select all: a dashed frame around highlighted lines.
icon selectall \
  -fill "#cfe0f5" -stroke none -draw "rectangle 10,12 54,52" \
  -fill none -stroke "$BLUE" -strokewidth 4 -draw "stroke-dasharray 8 5 rectangle 4,6 60,58" \
  -stroke "$INK" -strokewidth 5 -draw "line 16,22 48,22" -draw "line 16,32 48,32" -draw "line 16,42 36,42"

# 229: search: a magnifying glass.
icon search \
  -fill "#cfe6fa" -stroke "$INK" -strokewidth 6 -draw "circle 25,25 25,7" \
  -stroke "$INK" -strokewidth 11 -draw "line 38,38 58,58"

# 190: download: an arrow down into a tray.
icon download \
  -fill none -stroke "$INK" -strokewidth 6 -draw "polyline 5,38 5,58 59,58 59,38" \
  -fill "$GREEN" -stroke "$INK" -strokewidth 2 -draw "polygon 24,2 40,2 40,22 52,22 32,46 12,22 24,22"

# 191: upload: an arrow up out of a tray.
icon upload \
  -fill none -stroke "$INK" -strokewidth 6 -draw "polyline 5,38 5,58 59,58 59,38" \
  -fill "$BLUE" -stroke "$INK" -strokewidth 2 -draw "polygon 32,2 52,26 40,26 40,46 24,46 24,26 12,26"

# 174: clone a terminal session: two terminal windows.
term 2 2 40 36; A=("${T[@]}")
term 22 26 62 62
icon cloneterm "${A[@]}" "${T[@]}"

# 175: clone an explorer session: two folders.
icon cloneexplorer \
  -fill "$YELLOW" -stroke "$INK" -strokewidth 3 -draw "polygon 2,6 16,6 20,11 40,11 40,36 2,36" \
  -fill "$YELLOW" -stroke "$INK" -draw "polygon 22,28 36,28 40,33 62,33 62,60 22,60" \
  -stroke "$BLUE" -strokewidth 5 -draw "line 30,47 54,47"

# 197: preference: three sliders.
icon preference \
  -fill none -stroke "$INK" -strokewidth 4 -draw "line 4,14 60,14" -draw "line 4,32 60,32" -draw "line 4,50 60,50" \
  -fill "$BLUE" -stroke "$INK" -strokewidth 3 -draw "rectangle 36,5 47,23" -draw "rectangle 13,23 24,41" \
  -draw "rectangle 42,41 53,59"

# 195: about: a blue disc with an "i".
icon about \
  -fill "$BLUE" -stroke "#1d4f8f" -strokewidth 3 -draw "circle 32,32 32,3" \
  -fill white -stroke none -draw "circle 32,17 32,11" -draw "roundrectangle 27,26 37,52 3,3"

# 156: session manager: a side pane holding a tree.
icon sessionmanager \
  -fill "$PAPER" -stroke "$INK" -strokewidth 3 -draw "rectangle 3,5 61,59" \
  -fill "#dbe6f3" -stroke "$INK" -draw "rectangle 3,5 30,59" \
  -fill none -stroke "$INK" -strokewidth 3 -draw "polyline 10,16 10,46 18,46" -draw "line 10,31 18,31" \
  -fill "$YELLOW" -stroke "$INK" -strokewidth 2 -draw "rectangle 6,9 16,17" \
  -fill "$TITLE" -stroke none -draw "rectangle 18,27 27,35" -draw "rectangle 18,42 27,50"

# 158: a saved session: a small monitor.
icon session \
  -fill "$INK" -stroke "$INK" -strokewidth 3 -draw "roundrectangle 3,6 61,46 4,4" \
  -fill "$SCREEN" -stroke none -draw "rectangle 8,11 56,41" \
  -fill none -stroke "$PROMPT" -strokewidth 5 -draw "polyline 14,18 23,26 14,34" \
  -fill "$GREY" -stroke "$INK" -strokewidth 2 -draw "polygon 24,46 40,46 45,58 19,58"

# 159: a session group: a folder.
icon group "${FOLDER[@]}"

# 160: new session: a monitor with a plus.
icon newsession \
  -fill "$INK" -stroke "$INK" -strokewidth 3 -draw "roundrectangle 2,4 50,40 4,4" \
  -fill "$SCREEN" -stroke none -draw "rectangle 7,9 45,35" \
  -fill "$GREY" -stroke "$INK" -strokewidth 2 -draw "polygon 18,40 34,40 38,50 14,50" \
  "${PLUS[@]}"

# 161: delete: a red cross.
icon delete -fill none -stroke "$RED" -strokewidth 12 -draw "line 12,12 52,52" -draw "line 52,12 12,52"

# 163: new session group: a folder with a plus.
icon newgroup "${FOLDER[@]}" "${PLUS[@]}"

# 165: edit: a pencil.
icon edit \
  -fill "$ORANGE" -stroke "$INK" -strokewidth 3 -draw "polygon 44,6 58,20 22,56 8,42" \
  -fill "#f2d2a9" -stroke "$INK" -draw "polygon 8,42 22,56 3,61" \
  -fill "$RED" -stroke "$INK" -draw "polygon 44,6 58,20 52,26 38,12"

# 166 and 167: the close button of the session manager's caption, normal and hot.
icon paneclose -fill none -stroke "$GREY" -strokewidth 9 -draw "line 14,14 50,50" -draw "line 50,14 14,50"
icon paneclosehot \
  -fill "$RED" -stroke none -draw "roundrectangle 2,2 62,62 10,10" \
  -fill none -stroke white -strokewidth 9 -draw "line 17,17 47,47" -draw "line 47,17 17,47"

# 168: connect the selected session: a green "play" triangle.
icon sessionconnect -fill "$GREEN" -stroke "#1f6b31" -strokewidth 3 -draw "polygon 14,6 56,32 14,58"

# 198, 199, 200: a tab's close button, normal, hovered and pressed.
icon tabclose -fill none -stroke "$GREY" -strokewidth 8 -draw "line 18,18 46,46" -draw "line 46,18 18,46"
icon tabclosehot \
  -fill "$RED" -stroke none -draw "circle 32,32 32,2" \
  -fill none -stroke white -strokewidth 8 -draw "line 20,20 44,44" -draw "line 44,20 20,44"
icon tabclosepressed \
  -fill "$DARKRED" -stroke none -draw "circle 32,32 32,2" \
  -fill none -stroke white -strokewidth 8 -draw "line 20,20 44,44" -draw "line 44,20 20,44"

# 201, 202, 203: connection state of a tab: connected, connecting, not connected.
state() {
  icon "$1" -fill "$2" -stroke "$3" -strokewidth 4 -draw "circle 32,32 32,8" \
    -fill "$4" -stroke none -draw "circle 25,25 25,19"
}
state stateconnected "$GREEN" "#1f6b31" "#9ff0b0"
state stateconnecting "$ORANGE" "#a86a0a" "#ffe29a"
state statedisconnected "$RED" "$DARKRED" "#f6a9a3"

# 207: a user button of the button bar: a lightning bolt.
icon userbutton -fill "$YELLOW" -stroke "#a86a0a" -strokewidth 3 -draw "polygon 38,2 12,36 30,36 22,62 52,24 34,24"

# 182 (bitmap): the session wizard's header picture, 49 x 49: a terminal
# window on white, 24 bits without alpha as a wizard header wants.
convert -size 64x64 xc:white -strokewidth 4 \
  -fill "$SCREEN" -stroke "$INK" -draw "roundrectangle 6,10 58,54 4,4" \
  -fill "$TITLE" -stroke none -draw "rectangle 8,12 56,20" \
  -fill none -stroke "$PROMPT" -draw "polyline 14,30 22,37 14,44" -draw "line 26,45 38,45" \
  -resize 49x49 -background white -alpha remove -type TrueColor BMP3:wizard.bmp
