#!/bin/bash
# Opens the six display windows of a header on a private X server and checks
# where they appear: geometry through xwininfo, colours through a screenshot,
# and MainWindow's moves followed by the others.
#   xvfb_windows_test.sh WINDOWS_E2E_PROGRAM HEADER_FILE
set -u
program=$1
header=$2
for tool in Xvfb xwininfo xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 0
  fi
done

work=$(mktemp -d /tmp/tavlo-xvfb-XXXXXX)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

# Waits up to five seconds for a command to succeed.
wait_for() {
  for _ in $(seq 50); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# shellcheck source=../common/private_xvfb.sh
. "$(dirname "$0")/../common/private_xvfb.sh"
if ! start_private_xvfb 91 119 "$work/xvfb.log"; then
  echo "FAIL: no X server could be started"
  exit 1
fi
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME=$work

"$program" "$header" 40 30 >"$work/windows.txt" 2>"$work/program.log" &
program_pid=$!

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

captions=("E2E Main" "E2E Message" "E2E Select" "E2E User1" "E2E User2" "E2E User3")
viewable() { xwininfo -name "$1" | grep -q "Map State: IsViewable"; }
for caption in "${captions[@]}"; do
  wait_for viewable "$caption" || fail "window \"$caption\" did not appear"
done
[ "$failures" -eq 0 ] || { cat "$work/program.log"; exit 1; }

# left top width height of a window's client area as the X server has it.
client_geometry() {
  xwininfo -name "$1" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF }
    /Height:/ { h = $NF }
    END { print x, y, w, h }'
}
# The same with the frame's left top: a window manager's frame extents
# (_NET_FRAME_EXTENTS: left right top bottom) lie around the client area.
geometry() {
  local x y w h left top
  read -r x y w h < <(client_geometry "$1")
  read -r left _ top _ < <(xprop -name "$1" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.*= //p' | tr -d ',')
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $w $h"
}

# Expected places: MainWindow's frame at the point asked for, the others'
# frames at MainWindow's client corner plus their offsets from the header.
# Under a window manager Qt may not know a frame's extents yet when it
# places a window (before mapping), and then puts the client area where
# the frame belongs: a window may lie up to its own and MainWindow's frame
# extents above and left of its place. The bare server checks exactly.
extents() {
  xprop -name "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ','
}
geometry_is() {
  local caption=$1 x y w h ex ey ew eh left top main_left main_top
  read -r x y w h < <(geometry "$caption")
  read -r ex ey ew eh <<<"$2"
  [ "$w $h" = "$ew $eh" ] || return 1
  [ -n "${wm_pid:-}" ] || { [ "$x $y" = "$ex $ey" ]; return; }
  read -r left _ top _ < <(extents "$caption")
  read -r main_left _ main_top _ < <(extents "E2E Main")
  [ "$caption" = "E2E Main" ] && main_left=0 main_top=0
  local dx=$((ex - x)) dy=$((ey - y))
  [ "$dx" -ge 0 ] && [ "$dy" -ge 0 ] &&
    [ "$dx" -le $((${left:-0} + ${main_left:-0})) ] && [ "$dy" -le $((${top:-0} + ${main_top:-0})) ]
}
check_geometry() {
  local caption=$1 expected=$2
  wait_for geometry_is "$caption" "$expected" ||
    fail "\"$caption\" at $(geometry "$caption"), expected $expected"
}
check_all() {
  local x=$1 y=$2 cx cy
  check_geometry "E2E Main" "$x $y 320 240"
  read -r cx cy _ < <(client_geometry "E2E Main")
  check_geometry "E2E Message" "$cx $((cy + 250)) 300 60"
  check_geometry "E2E Select" "$((cx + 330)) $cy 200 80"
  check_geometry "E2E User1" "$((cx + 330)) $((cy + 100)) 100 100"
  check_geometry "E2E User2" "$((cx + 440)) $((cy + 100)) 60 60"
  check_geometry "E2E User3" "$((cx + 330)) $((cy + 250)) 80 40"
}
check_all 40 30

# Each window shows its own colour where its block puts it.
sleep 0.3
import -display "$display" -window root "$work/screen.png" 2>>"$work/program.log" || fail "no screenshot"
pixel() {
  convert "$work/screen.png" -format "%[fx:int(255*p{$1,$2}.r)],%[fx:int(255*p{$1,$2}.g)],%[fx:int(255*p{$1,$2}.b)]" info:
}
check_pixel() {
  local x=$1 y=$2 expected=$3 what=$4
  local actual
  actual=$(pixel "$x" "$y")
  [ "$actual" = "$expected" ] || fail "$what: pixel ($x, $y) is $actual, expected $expected"
}
# The centre of each client area, and the background beside them.
captions_colours=("E2E Main=255,0,0" "E2E Message=0,255,0" "E2E Select=0,0,255"
  "E2E User1=255,255,0" "E2E User2=255,0,255" "E2E User3=0,255,255")
for pair in "${captions_colours[@]}"; do
  caption=${pair%=*}
  read -r x y w h < <(client_geometry "$caption")
  check_pixel "$((x + w / 2))" "$((y + h / 2))" "${pair#*=}" "$caption"
done
check_pixel 700 600 "0,0,0" "the background"

# The other windows belong to MainWindow: transient for it, toolbar
# windows without the functions close and maximise, kept on top.
main_id=$(xdotool search --name "^E2E Main$" | head -1)
for caption in "${captions[@]:1}"; do
  id=$(xdotool search --name "^$caption$" | head -1)
  transient=$(xprop -id "$id" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
  [ "$((transient))" = "$main_id" ] || fail "\"$caption\" is transient for \"$transient\", not MainWindow"
  type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE | sed -n 's/.*= //p')
  [ "${type%%,*}" = "_NET_WM_WINDOW_TYPE_TOOLBAR" ] || fail "\"$caption\" has the window type $type"
  # flags functions decorations ...: function bits close 32, maximise 16.
  # Without a title bar (decorations 0) there is no button at all.
  read -r flags functions decorations _ < <(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ',')
  if { [ $((flags & 1)) -eq 0 ] || [ $((functions & 48)) -ne 0 ]; } &&
    { [ $((flags & 2)) -eq 0 ] || [ $((decorations)) -ne 0 ]; }; then
    fail "\"$caption\" leaves close or maximise to the window manager (Motif hints $flags $functions $decorations)"
  fi
  xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE || fail "\"$caption\" does not stay on top"
done

if [ -n "${wm_pid:-}" ]; then
  # What the window manager made of the hints.
  for caption in "${captions[@]:1}"; do
    id=$(xdotool search --name "^$caption$" | head -1)
    actions=$(xprop -id "$id" _NET_WM_ALLOWED_ACTIONS)
    for action in MAXIMIZE_HORZ MAXIMIZE_VERT MINIMIZE; do
      grep -q "_NET_WM_ACTION_$action" <<<"$actions" && fail "\"$caption\" may be taken _NET_WM_ACTION_$action"
    done
  done
  # Closing one through the window manager leaves it shown.
  select_id=$(xdotool search --name "^E2E Select$" | head -1)
  xdotool windowactivate --sync "$select_id"
  xdotool key alt+F4
  sleep 0.5
  viewable "E2E Select" || fail "closing \"E2E Select\" through the window manager hid it"
  # Activated, MainWindow stays below the windows that belong to it.
  xdotool windowactivate --sync "$main_id"
  below_all() {
    local stacking
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ' ')
    [ "$(( ${stacking%%,*} ))" = "$main_id" ]
  }
  wait_for below_all || fail "MainWindow came above its other windows: $(xprop -root _NET_CLIENT_LIST_STACKING)"
fi

# Moving MainWindow moves the others with it.
xdotool windowmove "$main_id" 100 60
check_all 100 60

# A window the user moved keeps its new offset when MainWindow moves.
user2_id=$(xdotool search --name "^E2E User2$" | head -1)
xdotool windowmove "$user2_id" 150 400
wait_for geometry_is "E2E User2" "150 400 60 60"
read -r user2_x user2_y _ < <(geometry "E2E User2")
read -r cx_now cy_now _ < <(client_geometry "E2E Main")
sleep 0.3
before_x=$cx_now before_y=$cy_now
xdotool windowmove "$main_id" 60 40
check_geometry "E2E Main" "60 40 320 240"
read -r cx cy _ < <(client_geometry "E2E Main")
check_geometry "E2E User2" "$((user2_x - before_x + cx)) $((user2_y - before_y + cy)) 60 60"
check_geometry "E2E Message" "$cx $((cy + 250)) 300 60"

if [ "$failures" -ne 0 ]; then
  echo "--- program output"
  cat "$work/windows.txt" "$work/program.log"
  exit 1
fi
echo "PASS: six windows placed and followed as their blocks say"
