#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled demo title: in a
# window where there is a display, otherwise unattended with snapshots.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
title="$root/build/demo/Demo.tvp"
[[ -f "$title" ]] || title="$root/build/demo/Demo.tvs"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  exec "$root/build/bin/TavloRun" "$title"
fi
shots="$root/build/demo-snapshots"
rm -rf "$shots"
echo "No display: playing the demo unattended." >&2
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  "$root/build/bin/TavloRun" --unattended --autoplay=200 --snapshot-dir "$shots" "$title"
echo "Snapshots of every wait: $shots ($(ls "$shots" 2>/dev/null | wc -l) pictures)"
