#!/usr/bin/env bash
# Checks the project on a clean Debian 12 system, as a new user would:
#  1. makes the system with debootstrap (minbase, bookworm, the mirror apt
#     already uses here) in DIR and mounts /proc, /dev and a fresh /tmp;
#  2. clones this repository's current branch into it and runs the test
#     command (no test may be skipped) and the demo command, unattended;
#  3. builds the .deb, installs it with apt-get, plays the installed demo
#     unattended as an ordinary user, lets TavloDesk install a package into
#     that user's $XDG_DATA_HOME/TavloDesk/, and validates the installed
#     desktop entries and AppStream data (and runs lintian on the .deb).
#   sudo scripts/chroot-check.sh DIR
# DIR must not exist yet, or hold a system this script made earlier (it is
# then used again, which saves the download). FUZZ_SECONDS is passed to the
# test command; CPUS (default 0-3) is the set of processors it runs on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:?usage: chroot-check.sh DIR}
fuzz_seconds=${FUZZ_SECONDS:-20}
cpus=${CPUS:-0-3}
[[ $(id -u) -eq 0 ]] || { echo "chroot-check.sh needs root (sudo)" >&2; exit 2; }

# The Debian mirror apt uses on this machine.
mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
  awk '/^URIs:/ {u = $2} /^Suites:/ && /bookworm( |$)/ {print u; exit}')
if [[ -z "$mirror" ]]; then
  mirror=$(grep -hE '^deb\s' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    sed -E 's/^deb\s+(\[[^]]*\]\s+)?//' | awk '$2 == "bookworm" {print $1; exit}')
fi
mirror=${mirror:-http://deb.debian.org/debian}
echo "== mirror: $mirror"

if [[ ! -f "$dir/etc/debian_version" ]]; then
  command -v debootstrap >/dev/null || apt-get install -y -qq debootstrap >/dev/null
  echo "== debootstrap --variant=minbase bookworm $dir"
  debootstrap --variant=minbase bookworm "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 ||
    { tail -20 "$dir.debootstrap.log"; exit 1; }
fi
cp /etc/resolv.conf "$dir/etc/resolv.conf"

mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}"; done
}
trap cleanup EXIT
mount_at() {  # mount_at TARGET mount-arguments...
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  mounted+=("$target")
  # Nothing mounted below a bound folder may show up on the host.
  [[ " $* " != *" --bind "* ]] || mount --make-rslave "$target"
}
mount_at "$dir/proc" -t proc proc
mount_at "$dir/dev" --bind /dev
mount_at "$dir/dev/pts" --bind /dev/pts
mount_at "$dir/dev/shm" -t tmpfs tmpfs
mount_at "$dir/tmp" -t tmpfs tmpfs

branch=$(git -C "$root" rev-parse --abbrev-ref HEAD)
rm -rf "$dir/root/tavlo"
echo "== cloning $root ($branch, $(git -C "$root" rev-parse --short HEAD))"
git -c protocol.file.allow=always clone --quiet --branch "$branch" "file://$root" "$dir/root/tavlo"

# Runs a script in the chroot on the chosen processors, without the host's
# display or desktop.
in_chroot() {
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 FUZZ_SECONDS="$fuzz_seconds" \
    taskset -c "$cpus" chroot "$dir" /bin/bash -euo pipefail -c "$1"
}

started=$(date +%s)
echo "== the README's test command: ./scripts/test.sh (FUZZ_SECONDS=$fuzz_seconds)"
in_chroot 'cd /root/tavlo && ./scripts/test.sh'
echo "== test command took $(( $(date +%s) - started )) s"

echo "== the demo command: ./scripts/demo.sh (no display: unattended)"
in_chroot 'cd /root/tavlo && ./scripts/demo.sh && ls build/demo-snapshots | grep -q png'

echo "== the .deb"
in_chroot '
cd /root/tavlo/build
rm -f tavlo_*.deb
cpack -G DEB >/dev/null
deb=$(ls tavlo_*.deb)
echo "lintian $deb:"; lintian "$deb" || true
lintian "$deb" 2>/dev/null | grep -q "^E:" && { echo "lintian reports errors"; exit 1; }
apt-get install -y -qq "./$deb" >/dev/null
dpkg -L tavlo | grep -E "^/usr/(bin|lib/tavlo|share/tavlo/demo)/" 
desktop-file-validate /usr/share/applications/io.github.tavlo.TavloRun.desktop \
  /usr/share/applications/io.github.tavlo.TavloDesk.desktop
appstreamcli validate --no-net /usr/share/metainfo/io.github.tavlo.TavloDesk.metainfo.xml
'

echo "== the installed programs as an ordinary user"
cat >"$dir/tmp/user-check.sh" <<'USER'
set -euo pipefail
cd "$HOME"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
rm -rf shots demo.trace pkg
TavloRun --unattended --autoplay=200 --trace demo.trace --snapshot-dir shots /usr/share/tavlo/demo/Demo.tvp 2>demo.log
grep -q '^END' demo.trace
echo "demo from /usr/share/tavlo/demo: $(ls shots | wc -l) snapshots, $(grep -c '^LINE' demo.trace) lines run"
if grep -i 'box' demo.log; then echo "the demo showed message boxes"; exit 1; fi
mkdir pkg
printf '%s\r\n' version=1 headerid=TVL21 installfolder=Check targetfile=check.tvp tavloid=check.1 \
  packageid=check-1 title=Check 'packagefile(0)=Tavlo.tvs' 'copyfile(0)=readme.txt' >pkg/install.txt
echo script >pkg/Tavlo.tvs
echo "read me" >pkg/readme.txt
tvpack -o check.tvi pkg
TavloDesk --unattended check.tvi
test -f "$HOME/.local/share/TavloDesk/Check/check.tvp"
test -f "$HOME/.local/share/TavloDesk/Check/readme.txt"
echo "TavloDesk installed check.tvi into $HOME/.local/share/TavloDesk/Check"
USER
in_chroot '
id player >/dev/null 2>&1 || useradd --create-home player
runuser -u player -- env HOME=/home/player bash /tmp/user-check.sh
'
echo "== chroot check passed in $(( $(date +%s) - started )) s"
