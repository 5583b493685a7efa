#!/usr/bin/env bash
# Installs the Debian packages the project needs, when they are missing.
# Quiet and quick when everything is there; runs apt-get update only when an
# install is needed. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev libxcb-shm0-dev libsdl2-mixer-dev timgm6mb-soundfont zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  xvfb xdotool x11-utils imagemagick
  clang libclang-rt-14-dev
  desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl
  openbox qt6-translations-l10n libfluidsynth-dev libfreetype-dev
  qt6-speech-dev qt6-speech-flite-plugin qt6-declarative-dev
  appstream lintian help2man dpkg-dev file libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
