#!/bin/bash
# The Debian package of the build: cpack into a temporary folder, then its
# dependencies (the linked libraries found by dpkg-shlibdeps, the libraries
# loaded at run time, the fonts, the sound font and the translations), its
# contents, and lintian without errors.
#   deb_test.sh BUILD_DIR
set -u
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps lintian file; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done
work=$(mktemp -d /tmp/tavlo-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cpack --config "$build/CPackConfig.cmake" -B "$work" -G DEB >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$work"/tavlo_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no .deb"; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6gui6 zlib1g libstdc++6 libsdl2-2.0-0 libsdl2-mixer-2.0-0 libfluidsynth3 \
  fonts-ipafont-gothic fonts-ipafont-mincho timgm6mb-soundfont qt6-translations-l10n xdg-utils; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/TavloRun ./usr/bin/TavloDesk ./usr/lib/tavlo/plugins/qtimage.spi \
  ./usr/share/tavlo/demo/Demo.tvp ./usr/share/applications/io.github.tavlo.TavloDesk.desktop \
  ./usr/share/metainfo/io.github.tavlo.TavloDesk.metainfo.xml ./usr/share/doc/tavlo/copyright \
  ./usr/share/man/man1/TavloRun.1.gz; do
  grep -q " $file\$" <<<"$contents" || fail "$file is not in the package"
done
lintian "$deb" >"$work/lintian.txt" 2>&1
cat "$work/lintian.txt"
grep -q "^E:" "$work/lintian.txt" && fail "lintian reports errors"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo PASS
