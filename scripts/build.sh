#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as $1 with extra
# CMake arguments after it). A build folder configured from another source
# folder (a moved or copied checkout) is configured afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)
cache="$dir/CMakeCache.txt"
if [[ -f "$cache" ]]; then
  source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  build_dir=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if [[ "$source_dir" != "$root" || "$build_dir" != "$(cd "$dir" && pwd)" ]]; then
    echo "The build folder $dir was configured for $source_dir; configuring it afresh." >&2
    rm -rf "$cache" "$dir/CMakeFiles"
  fi
fi
cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
