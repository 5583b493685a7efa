#!/bin/bash
# TavloDesk on a private X server, driven with xdotool like a user would:
#  1. installs a package built by tvpack through the install dialog and finds
#     its catalogue picture in the list;
#  2. starts the title (TAVLO_OPENER records what the desktop was asked);
#  3. installs an update package and checks the rebuilt title package;
#  4. uninstalls the title after answering the question box;
#  5. registers the file associations in the settings dialog, checks them
#     with the desktop tools and removes them again.
#   xvfb_manager_test.sh TAVLODESK TVPACK TVLINK
set -u
desk=$1
tvpack=$2
tvlink=$3
for tool in Xvfb xdotool xwininfo import convert desktop-file-validate xdg-mime update-mime-database mimetype; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d /tmp/tavlo-mgr-e2e-XXXXXX)
xvfb_pid=
desk_pid=
cleanup() {
  [ -n "$desk_pid" ] && kill "$desk_pid" 2>/dev/null && wait "$desk_pid" 2>/dev/null
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Ends the run when the following steps cannot work.
die() {
  echo "FAIL: $*"
  echo "--- TavloDesk output"
  cat "$work"/desk*.log 2>/dev/null
  exit 1
}

# Waits up to ten seconds for a command to succeed.
wait_for() {
  for _ in $(seq 100); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# shellcheck source=../common/private_xvfb.sh
. "$(dirname "$0")/../common/private_xvfb.sh"
start_private_xvfb 120 180 "$work/xvfb.log" || die "no X server could be started"

export DISPLAY=$display
export QT_QPA_PLATFORM=xcb
export QT_SCALE_FACTOR=1
unset QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR TAVLO_UNATTENDED
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export HOME=$work/home
export XDG_DATA_HOME=$HOME/data
export XDG_CONFIG_HOME=$HOME/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
mgr=$work/manager
apps=$XDG_DATA_HOME/applications

# The desktop's opener, replaced: writes its arguments and working folder.
export OPENER_LOG=$work/opened.txt
cat >"$work/opener.sh" <<'EOF'
#!/bin/sh
{ for argument in "$@"; do printf 'arg=%s\n' "$argument"; done; printf 'cwd=%s\n' "$(pwd)"; } >"$OPENER_LOG.tmp"
mv "$OPENER_LOG.tmp" "$OPENER_LOG"
EOF
chmod +x "$work/opener.sh"
export TAVLO_OPENER=$work/opener.sh

# --- X helpers -------------------------------------------------------------

visible_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
# The id of the visible window with this caption, waiting for it.
window_id() {
  local id
  wait_for visible_named "$1" || return 1
  id=$(visible_named "$1" | head -1)
  echo "$id"
}
window_gone() { ! xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable"; }
# Visible windows with this caption other than the given one.
other_named() { visible_named "$1" | grep -v "^$2\$"; }
desk_windows() { xdotool search --onlyvisible --class '^TavloDesk$' 2>/dev/null | wc -l; }
more_desk_windows_than() { [ "$(desk_windows)" -gt "$1" ]; }

# Left top width height of a window's frame: its client area and, under a
# window manager, the frame extents around it.
frame_geometry() {
  local x y w h left right top bottom
  read -r x y w h < <(xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /Width:/ { w = $NF }
    /Height:/ { h = $NF }
    END { print x, y, w, h }')
  read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.*= //p' | tr -d ',')
  left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
  echo "$((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))"
}
# A dialog is centred on the 1024 x 768 screen: its frame's centre within
# the frame's own extents of the screen's centre (Qt places a dialog before
# the window manager has framed it).
check_centred() {
  local id=$1 what=$2 x y w h
  read -r x y w h < <(frame_geometry "$id")
  local dx=$((x + w / 2 - 512)) dy=$((y + h / 2 - 384))
  if [ "${dx#-}" -gt 12 ] || [ "${dy#-}" -gt 24 ]; then
    fail "$what is not centred on the screen: frame at $x $y, $w x $h"
  fi
}
manager_key=$XDG_CONFIG_HOME/tavlo/registry/HKEY_CURRENT_USER.reg
stored() { sed -n "s/^\"$1\"=dword://p" "$manager_key" | tr -d '\r'; }

focus() { timeout 5 xdotool windowfocus --sync "$1"; }
press() {
  focus "$1"
  xdotool key "$2"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
double_click() { xdotool mousemove --window "$1" "$2" "$3" click --repeat 2 --delay 80 1; }
# Opens a menu of the main window and picks one of its items, both by mnemonic.
menu() {
  local window=$1 menu_key=$2 item_key=$3 before
  focus "$window"
  before=$(desk_windows)
  xdotool key "alt+$menu_key"
  wait_for more_desk_windows_than "$before" || return 1
  xdotool key "$item_key"
}

desk_log=0
start_desk() {
  desk_log=$((desk_log + 1))
  "$desk" --root "$mgr" "$@" >"$work/desk$desk_log.log" 2>&1 &
  desk_pid=$!
}
desk_ended() { ! kill -0 "$desk_pid" 2>/dev/null; }
# Sets status to the exit status of TavloDesk once it has ended.
wait_desk() {
  status="still running"
  wait_for desk_ended || return
  status=0
  wait "$desk_pid" || status=$?
  desk_pid=
}

# --- pictures ----------------------------------------------------------------

shot() { import -window "$1" "$2" 2>>"$work/import.log"; }
# How many pixels of the picture have this colour.
colour_count() {
  convert "$1" -format %c histogram:info:- |
    awk -v c="#$2" 'toupper($3) == c { n = $1 + 0 } END { print n + 0 }'
}
# "x,y" of the first pixel of this colour in raster order.
first_pixel() {
  convert "$1" txt:- | awk -v c="#$2" 'toupper($3) == c { sub(":", "", $1); print $1; exit }'
}

# --- the title and its packages ---------------------------------------------

crlf() { printf '%s\r\n' "$@"; }
src=$work/Tiny
mkdir -p "$src"
crlf "version=1" "headerid=TVL21" "installfolder=Tiny" "targetfile=Tiny.tvp" "tavloid=e2e.tiny" \
  "packageid=tiny-1.0" "title=Tiny Story" "imagefile=catalog.bmp" \
  "packagefile(0)=Tavlo.tvs" "packagefile(1)=title.bmp" "copyfile(0)=catalog.bmp" >"$src/install.txt"
crlf '<Head="Tavlo">' "FileType=TVL21" "Title=Tiny Story" "StartBook=Start" "StartPage=Top" \
  "Opening=title.bmp" "<Head End>" '<Book="Start">' '<Page="Top">' 'MsgDlg "Hello.",0,KeyWait,Normal,0,1,1' \
  "<Page End>" "<Book End>" >"$src/Tavlo.tvs"
convert -size 64x48 xc:'#336699' BMP3:"$src/title.bmp"
# Catalogue picture of 120 x 90: four 40 x 30 quarters of its own colours in
# the top-left 80 x 60 and magenta around them, which the list must cut off.
red=FA0A14 green=0AFA14 blue=140AFA yellow=FAFA0A magenta=FA0AFA cyan=0AFAFA
convert -size 120x90 "xc:#$magenta" \
  -fill "#$red" -draw 'rectangle 0,0 39,29' -fill "#$green" -draw 'rectangle 40,0 79,29' \
  -fill "#$blue" -draw 'rectangle 0,30 39,59' -fill "#$yellow" -draw 'rectangle 40,30 79,59' \
  BMP3:"$src/catalog.bmp"
"$tvpack" --compress -o "$work/Tiny.tvi" "$src" >"$work/tvpack.log" 2>&1 || die "tvpack: $(cat "$work/tvpack.log")"

upd=$work/TinyUpdate
mkdir -p "$upd"
crlf "version=1" "headerid=TVL21" "targetfile=Tiny.tvp" "tavloid=e2e.tiny" "packageid=tiny-1.1" \
  "title=Tiny Story" "imagefile=catalog.bmp" "updateflag=1" "updateid(0)=TVL21" \
  "packagefile(0)=Tavlo.tvs" "packagefile(1)=title.bmp" "packagefile(2)=extra.bmp" \
  "copyfile(0)=catalog.bmp" >"$upd/install.txt"
sed 's/Hello\./Hello again./' "$src/Tavlo.tvs" >"$upd/Tavlo.tvs"
convert -size 8x8 xc:'#808000' BMP3:"$upd/extra.bmp"
convert -size 80x60 "xc:#$cyan" BMP3:"$upd/catalog.bmp"
"$tvpack" "$upd" >>"$work/tvpack.log" 2>&1 || die "tvpack update: $(cat "$work/tvpack.log")"
[ -f "$work/TinyUpdate.tvu" ] || die "tvpack wrote no TinyUpdate.tvu"

# --- 1. install through the dialog ------------------------------------------

start_desk "$work/Tiny.tvi"
# The first start opens the settings in first-run mode; cancelled, it
# registers nothing.
config=$(window_id "環境設定") || die "no first-run settings dialog"
check_centred "$config" "the first-run settings dialog"
press "$config" Escape
wait_for window_gone "$config" || die "the settings dialog stayed open after Escape"
ls "$XDG_DATA_HOME/mime/packages"/tavlo-* >/dev/null 2>&1 && fail "the cancelled first-run dialog registered file types"

install=$(window_id "frmInstall") || die "no install dialog"
check_centred "$install" "the install dialog"
# Start button at (248, 264), 121 x 25.
click "$install" 308 276
wait_for window_gone "$install" || die "the install dialog stayed open"
for file in Tiny/install.txt Tiny/Tiny.tvp Tiny/catalog.bmp; do
  [ -f "$mgr/$file" ] || fail "$file was not installed"
done
cmp -s "$src/install.txt" "$mgr/Tiny/install.txt" || fail "installed install.txt differs from the package's"
cmp -s "$src/catalog.bmp" "$mgr/Tiny/catalog.bmp" || fail "installed catalog.bmp differs from the package's"
entry="$apps/Tavlos/io.github.tavlo.Title_e2e_2Etiny.desktop"
[ -f "$entry" ] || fail "no desktop entry for the title"
desktop-file-validate "$entry" || fail "the title's desktop entry does not validate"
grep -Fqx "Path=$mgr/Tiny/" "$entry" || fail "the title's desktop entry has no Path=$mgr/Tiny/"

main=$(window_id "Tavlo Manager") || die "no main window"
# At the first start the frame, title bar and all, is at the screen's corner.
frame_at_corner() { read -r x y _ < <(frame_geometry "$main") && [ "$x $y" = "0 0" ]; }
wait_for frame_at_corner || fail "the main window's frame is at $(frame_geometry "$main"), not at 0 0"
# The catalogue picture in the list: 80 x 60 from its top-left corner,
# quarters where they belong, and nothing of the magenta beyond.
check_catalog() {
  local picture=$work/list.png
  shot "$main" "$picture"
  local colour
  for colour in $red $green $blue $yellow; do
    local count
    count=$(colour_count "$picture" "$colour")
    [ "$count" -eq 1200 ] || fail "colour #$colour covers $count pixels in the list, expected 1200"
  done
  [ "$(colour_count "$picture" "$magenta")" -eq 0 ] || fail "the list shows the picture beyond 80 x 60"
  local at x y
  at=$(first_pixel "$picture" "$red")
  x=${at%,*}
  y=${at#*,}
  { [ -n "$at" ] && [ "$x" -le 8 ]; } || fail "the catalogue picture is not at the left of the list (at $at)"
  [ "$(first_pixel "$picture" "$green")" = "$((x + 40)),$y" ] || fail "green quarter misplaced"
  [ "$(first_pixel "$picture" "$blue")" = "$x,$((y + 30))" ] || fail "blue quarter misplaced"
  [ "$(first_pixel "$picture" "$yellow")" = "$((x + 40)),$((y + 30))" ] || fail "yellow quarter misplaced"
  item_x=$((x + 40))
  item_y=$((y + 30))
}
list_shows_colour() {
  shot "$main" "$work/poll.png" && [ "$(colour_count "$work/poll.png" "$1")" -eq "$2" ]
}
item_x=
item_y=
wait_for list_shows_colour "$red" 1200 || fail "the installed title's catalogue picture is not in the list"
check_catalog
[ -n "$item_x" ] || die "the installed title is not in the list"

# --- 2. start the title ----------------------------------------------------------

double_click "$main" "$item_x" "$item_y"
wait_for test -f "$OPENER_LOG" || die "the title was not opened"
expected="arg=$mgr/Tiny/Tiny.tvp
cwd=$mgr/Tiny"
[ "$(cat "$OPENER_LOG")" = "$expected" ] ||
  fail "opener was called with: $(cat "$OPENER_LOG"); expected: $expected"
# Ending after the start is the default; the list is written at exit.
wait_desk
[ "$status" = 0 ] || fail "TavloDesk did not end with 0 after starting the title: $status"
ini=$(tr -d '\r' <"$mgr/Tavlos.ini" 2>/dev/null)
for line in "[TavloList]" "list0=e2e.tiny" "[e2e.tiny]" "PackageFile=$mgr/Tiny/Tiny.tvp" \
  "InstallFile=$mgr/Tiny/install.txt" "Title=Tiny Story" "ImageFile=$mgr/Tiny/catalog.bmp"; do
  grep -Fqx "$line" <<<"$ini" || fail "Tavlos.ini lacks the line $line"
done

# The position stored is the frame's.
[ "$(stored Left) $(stored Top)" = "00000000 00000000" ] ||
  fail "stored position $(stored Left) $(stored Top), expected the frame's 0 0"

# --- 3. update ---------------------------------------------------------------

# Stored on a screen that is gone, the window comes back onto this one.
sed -i 's/^"Left"=dword:.*/"Left"=dword:00001388/; s/^"Top"=dword:.*/"Top"=dword:00000fa0/' "$manager_key"

original_title_bmp=$work/title-before.bmp
cp "$src/title.bmp" "$original_title_bmp"
start_desk "$work/TinyUpdate.tvu"
install=$(window_id "frmInstall") || die "no install dialog for the update"
visible_named "環境設定" >/dev/null && fail "settings dialog shown again on the second start"
# The start button is the default one.
press "$install" Return
wait_for window_gone "$install" || die "the update's install dialog stayed open"
main=$(window_id "Tavlo Manager") || die "no main window after the update"
on_screen() {
  local x y w h
  read -r x y w h < <(frame_geometry "$main")
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ]
}
wait_for on_screen || fail "restored off the screen, the main window stays at $(frame_geometry "$main")"
members=$("$tvlink" list "$mgr/Tiny/Tiny.tvp" | cut -f1,2 | tr '\t\n' ' ')
[ "$members" = "Tavlo.tvs 0x00000000 title.bmp 0x80000000 extra.bmp 0x00000000 " ] ||
  fail "rebuilt title package holds: $members"
printf 'TVL21\0\0\0' >"$work/signature"
cmp -s -n 8 "$work/signature" "$mgr/Tiny/Tiny.tvp" || fail "rebuilt title package lacks the TVL21 signature"
mkdir -p "$work/out"
"$tvlink" extract "$mgr/Tiny/Tiny.tvp" -C "$work/out" >/dev/null 2>&1 || fail "tvlink cannot extract the rebuilt package"
cmp -s "$upd/Tavlo.tvs" "$work/out/Tavlo.tvs" || fail "the update's Tavlo.tvs is not in the rebuilt package"
cmp -s "$original_title_bmp" "$work/out/title.bmp" || fail "title.bmp was not taken over from the installed build"
cmp -s "$upd/extra.bmp" "$work/out/extra.bmp" || fail "the update's extra.bmp is not in the rebuilt package"
cmp -s "$upd/install.txt" "$mgr/Tiny/install.txt" || fail "install.txt was not replaced by the update's"
wait_for list_shows_colour "$cyan" 4800 || fail "the list does not show the updated catalogue picture"
shot "$main" "$work/list.png"
[ "$(colour_count "$work/list.png" "$red")" -eq 0 ] || fail "the list still shows the old catalogue picture"
cp "$mgr/Tiny/Tiny.tvp" "$work/copy.tvp"

# --- 4. uninstall --------------------------------------------------------------

at=$(first_pixel "$work/list.png" "$cyan")
[ -n "$at" ] || die "the updated title is not in the list"
click "$main" "$((${at%,*} + 40))" "$((${at#*,} + 30))"
uninstall_question() {
  menu "$main" a d || return 1
  box=$(wait_for other_named "Tavlo Manager" "$main" && other_named "Tavlo Manager" "$main" | head -1)
  [ -n "$box" ]
}
box=
uninstall_question || die "no question before uninstalling"
press "$box" n
wait_for window_gone "$box" || die "the question box stayed open after No"
{ [ -f "$mgr/Tiny/Tiny.tvp" ] && [ -f "$mgr/Tiny/install.txt" ] && [ -f "$entry" ]; } ||
  fail "answering No deleted files"
uninstall_question || die "no question for the second uninstall"
press "$box" y
wait_for window_gone "$box" || die "the question box stayed open after Yes"
# The uninstall deletes file by file: wait for all of it, not its first step.
uninstalled() {
  local file
  for file in "$mgr/Tiny/install.txt" "$mgr/Tiny/Tiny.tvp" "$mgr/Tiny/catalog.bmp" "$entry"; do
    [ ! -e "$file" ] || return 1
  done
}
wait_for uninstalled
for file in Tiny/install.txt Tiny/Tiny.tvp Tiny/catalog.bmp; do
  [ -e "$mgr/$file" ] && fail "$file is left after uninstalling"
done
[ -e "$entry" ] && fail "the title's desktop entry is left after uninstalling"
wait_for list_shows_colour "$cyan" 0 || fail "the uninstalled title is still in the list"

# --- 5. file associations ---------------------------------------------------

# Settings dialog: "change associations" at (32, 40), the three types below
# it at (48, 64), (48, 88), (48, 112); OK at (224, 304), 75 x 25.
open_settings() {
  menu "$main" g c || return 1
  config=$(window_id "環境設定")
}
config=
open_settings || die "the settings dialog did not open from the menu"
click "$config" 39 48
click "$config" 261 316
wait_for window_gone "$config" || die "the settings dialog stayed open after OK"
for entry_file in "$apps/tavlo-tavlodesk.desktop" "$apps/tavlo-tavlorun.desktop"; do
  if [ -f "$entry_file" ]; then
    desktop-file-validate "$entry_file" || fail "$entry_file does not validate"
  else
    fail "$entry_file was not written"
  fi
done
grep -qx "MimeType=application/x-tavlo-install;" "$apps/tavlo-tavlodesk.desktop" 2>/dev/null ||
  fail "the manager's entry does not declare install packages"
grep -q "^MimeType=.*application/x-tavlo-title;" "$apps/tavlo-tavlorun.desktop" 2>/dev/null ||
  fail "the player's entry does not declare title packages"
type=$(xdg-mime query filetype "$work/copy.tvp")
[ "$type" = "application/x-tavlo-title" ] || fail "xdg-mime sees a .tvp as \"$type\""
type=$(xdg-mime query filetype "$work/Tiny.tvi")
[ "$type" = "application/x-tavlo-install" ] || fail "xdg-mime sees a .tvi as \"$type\""
# A title package without its extension is known by its signature.
cp "$work/copy.tvp" "$work/unnamed"
type=$(xdg-mime query filetype "$work/unnamed")
[ "$type" = "application/x-tavlo-title" ] || fail "xdg-mime sees an unnamed title package as \"$type\""
default=$(xdg-mime query default application/x-tavlo-title)
[ "$default" = "tavlo-tavlorun.desktop" ] || fail "default program of title packages is \"$default\""

open_settings || die "the settings dialog did not open again"
click "$config" 39 48
for y in 72 96 120; do click "$config" 55 "$y"; done
click "$config" 261 316
wait_for window_gone "$config" || die "the settings dialog stayed open after OK"
for file in "$apps/tavlo-tavlodesk.desktop" "$apps/tavlo-tavlorun.desktop" \
  "$XDG_DATA_HOME"/mime/packages/tavlo-*.xml "$XDG_DATA_HOME"/icons/hicolor/32x32/mimetypes/*tavlo*; do
  [ -e "$file" ] && fail "$file is left after removing the associations"
done
grep -q "tavlo" "$XDG_CONFIG_HOME/mimeapps.list" 2>/dev/null && fail "mimeapps.list still names a Tavlo program"
type=$(xdg-mime query filetype "$work/copy.tvp")
[ "$type" != "application/x-tavlo-title" ] || fail "xdg-mime still knows title packages"

# Quit from the menu.
menu "$main" g x || fail "the menu did not open for quitting"
wait_desk
[ "$status" = 0 ] || fail "TavloDesk did not end with 0 when quit: $status"

if [ "$failures" -ne 0 ]; then
  echo "--- TavloDesk output"
  cat "$work"/desk*.log
  exit 1
fi
echo "PASS: installed, started, updated, uninstalled and associated through the windows"
