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

# left top width height of a window as the X server has it.
geometry() {
  xwininfo -name "$1" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF }
    /Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# Expected places: MainWindow at (40, 30), the others at its corner plus
# their offsets from the header.
geometry_is() { [ "$(geometry "$1")" = "$2" ]; }
check_geometry() {
  local caption=$1 expected=$2
  wait_for geometry_is "$caption" "$expected"
  local actual
  actual=$(geometry "$caption")
  [ "$actual" = "$expected" ] || fail "\"$caption\" at $actual, expected $expected"
}
check_all() {
  local x=$1 y=$2
  check_geometry "E2E Main" "$x $y 320 240"
  check_geometry "E2E Message" "$x $((y + 250)) 300 60"
  check_geometry "E2E Select" "$((x + 330)) $y 200 80"
  check_geometry "E2E User1" "$((x + 330)) $((y + 100)) 100 100"
  check_geometry "E2E User2" "$((x + 440)) $((y + 100)) 60 60"
  check_geometry "E2E User3" "$((x + 330)) $((y + 250)) 80 40"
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
check_pixel 200 150 "255,0,0" "MainWindow"
check_pixel 190 310 "0,255,0" "MessageWindow"
check_pixel 470 70 "0,0,255" "SelectWindow"
check_pixel 420 180 "255,255,0" "UserWindow1"
check_pixel 510 160 "255,0,255" "UserWindow2"
check_pixel 410 300 "0,255,255" "UserWindow3"
check_pixel 700 600 "0,0,0" "the background"

# Moving MainWindow moves the others with it.
main_id=$(xdotool search --name "^E2E Main$" | head -1)
xdotool windowmove "$main_id" 100 60
check_all 100 60

# A window the user moved keeps its new offset when MainWindow moves.
user2_id=$(xdotool search --name "^E2E User2$" | head -1)
xdotool windowmove "$user2_id" 150 400
wait_for geometry_is "E2E User2" "150 400 60 60"
sleep 0.3
xdotool windowmove "$main_id" 60 40
check_geometry "E2E Main" "60 40 320 240"
check_geometry "E2E User2" "110 380 60 60"
check_geometry "E2E Message" "60 290 300 60"

if [ "$failures" -ne 0 ]; then
  echo "--- program output"
  cat "$work/windows.txt" "$work/program.log"
  exit 1
fi
echo "PASS: six windows placed and followed as their blocks say"
