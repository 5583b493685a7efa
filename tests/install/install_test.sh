#!/bin/bash
# cmake --install into a temporary prefix, then, with nothing of the build
# folder in reach (a clean environment, the working folder outside it, no
# run path into it, and where possible the folder itself hidden):
#  1. the FHS layout is there and the desktop entries, the AppStream data
#     and the MIME package validate;
#  2. tvlink from the prefix packs a title whose picture is a PNG, and
#     TavloRun from the prefix plays it: the PNG is decoded by the plug-in
#     in lib/tavlo/plugins and its colour is in the window's snapshot;
#  3. without that plug-in folder the picture cannot be read.
#   install_test.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2
for tool in convert desktop-file-validate appstreamcli update-mime-database readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d /tmp/tavlo-install-XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
}

# 1. Layout and metadata.
for file in bin/TavloRun bin/TavloDesk bin/tvlink bin/tvpack \
  lib/tavlo/plugins/qtimage.spi lib/tavlo/plugins/mag.spi \
  share/tavlo/demo/Demo.tvp share/tavlo/demo/melody.mid share/tavlo/defimage.bmp \
  share/applications/io.github.tavlo.TavloRun.desktop share/applications/io.github.tavlo.TavloDesk.desktop \
  share/mime/packages/io.github.tavlo.xml share/metainfo/io.github.tavlo.TavloDesk.metainfo.xml \
  share/icons/hicolor/scalable/apps/io.github.tavlo.TavloRun.svg \
  share/icons/hicolor/48x48/apps/io.github.tavlo.TavloDesk.png share/icons/hicolor/32x32/mimetypes/application-x-tavlo-title.png \
  share/man/man1/TavloRun.1.gz share/man/man1/TavloDesk.1.gz share/man/man1/tvlink.1.gz share/man/man1/tvpack.1.gz; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done
ls "$prefix"/bin/*.spi "$prefix"/bin/*.SPI >/dev/null 2>&1 && fail "plug-ins were installed beside the programs"
for program in "$prefix"/bin/*; do
  readelf -d "$program" | grep -E "RPATH|RUNPATH" | grep -F "$build" && fail "$program has a run path into the build folder"
done
for entry in "$prefix"/share/applications/*.desktop; do
  desktop-file-validate "$entry" || fail "$entry does not validate"
done
appstreamcli validate --no-net "$prefix"/share/metainfo/*.xml || fail "the AppStream data does not validate"
cp -r "$prefix/share/mime" "$work/mime"
update-mime-database "$work/mime" || fail "the MIME package is not accepted"
grep -q "application/x-tavlo-title" "$work/mime/types" 2>/dev/null || fail "the MIME database lacks application/x-tavlo-title"
zcat "$prefix/share/man/man1/TavloRun.1.gz" | grep -q "autoplay" || fail "the manual page of TavloRun lacks its options"

# 2. A packed title with a PNG picture, played from the prefix.
title=$work/title
mkdir -p "$title" "$work/play"
printf '%s\r\n' '///' '<Head="Tavlo">' 'FileType=TVL21' 'CmdVer=16' 'StartBook=Start' 'StartPage=Top' '<Head End>' \
  '<Book="Start">' '<Page="Top">' 'Graphic pic.png,0,0,0,0,None' 'MsgDlg "x",0,Line-KeyWait,Fast,0,1,1' \
  '<Page End>' '<Book End>' >"$title/Tavlo.tvs"
convert -size 64x48 xc:'#3366CC' "$title/pic.png"
# Where the system lets us, an empty folder is mounted over the build folder
# in a private mount namespace for the programs' runs.
hide=()
if unshare -rm sh -c 'mount -t tmpfs tavlo-hidden "$0"' "$build" 2>/dev/null; then
  hide=(unshare -rm sh -c 'mount -t tmpfs tavlo-hidden "$0" && exec "$@"' "$build")
  echo "the build folder is hidden from the installed programs"
else
  echo "no private mount namespace here: the build folder stays visible (but unused)"
fi
run_clean() {
  (cd "$work/play" && "${hide[@]}" env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$work" XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$@")
}
run_clean tvlink create "$work/play/title.tvp" --signature TVL21 --compress "$title/Tavlo.tvs" "$title/pic.png" ||
  fail "tvlink from the prefix could not pack the title"
# The colour at (5, 5) of the main window's first snapshot, or nothing.
play() {
  local shots=$1
  rm -rf "$shots"
  run_clean TavloRun --unattended --autoplay=50 --trace "$shots.trace" --snapshot-dir "$shots" title.tvp \
    >"$shots.log" 2>&1
  local first
  first=$(ls "$shots"/*window0.png 2>/dev/null | head -1)
  [ -n "$first" ] && convert "$first" -format '%[pixel:p{5,5}]' info:
}
colour=$(play "$work/shots")
[ "$colour" = "srgb(51,102,204)" ] || {
  fail "the PNG picture was not shown (colour \"$colour\")"
  cat "$work/shots.log" "$work/shots.trace"
}
grep -q "^END" "$work/shots.trace" || fail "the title did not end normally"

# 3. The plug-in folder is what made it work.
mv "$prefix/lib/tavlo/plugins" "$work/plugins-away"
colour=$(play "$work/shots-without")
[ "$colour" = "srgb(51,102,204)" ] && fail "the picture was shown without the installed plug-ins"
mv "$work/plugins-away" "$prefix/lib/tavlo/plugins"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "PASS"
